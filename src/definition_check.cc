#include "definition_check.h"
#include "unimplemented.h"

const char default_sequence_regexp[] = "\\$\\({[^}]*}\\|[0-9][0-9]+\\)";
void setup_sequence_check(const char*) {}
void release_sequence_check() {}
bool sequence_check_on() { return false; }
void check_definition(const char*, const char*, int) {}
