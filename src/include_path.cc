#include "include_path.h"
#include <cerrno>
#include <cstring>
#include "unimplemented.h"

void append_include_dir(const char*) {}
void read_include_env() {}
FILE* search_include_path(const char* name, char** found_name) {
  FILE* f = fopen(name, "re");
  if (f && found_name) *found_name = strdup(name);
  return f;
}
