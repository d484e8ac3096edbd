// include and sinclude: read a file found along the include path before the
// rest of the current input.
#include <cerrno>
#include <cstdlib>

#include "builtin.h"
#include "diagnostics.h"
#include "handlers.h"
#include "include_path.h"
#include "input.h"

namespace {

void include_file(int argc, TokenData** argv, bool silent) {
  if (!check_arg_count(argv, argc, 2, 2)) return;
  const char* name = arg_text(argc, argv, 1);
  char* found = nullptr;
  bool refused;
  FILE* f = search_include_path_confined(name, &found, &refused);
  if (!f) {
    if (silent) return;
    if (refused)
      report_refused_file(name);
    else
      report_error(errno, "cannot open `%s'", name);
    return;
  }
  push_input_file(f, found, true);
  free(found);
}

}  // namespace

void builtin_include(Arena*, int argc, TokenData** argv) { include_file(argc, argv, false); }
void builtin_sinclude(Arena*, int argc, TokenData** argv) { include_file(argc, argv, true); }
