// divert, divnum and undivert.
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "builtin.h"
#include "diagnostics.h"
#include "handlers.h"
#include "include_path.h"
#include "output.h"
#include "settings.h"
#include "text_helpers.h"
#include "white_space.h"

namespace {

// A number when strtol takes all of it and it does not start with white
// space; the empty argument is 0.  Anything else names a file.
bool undivert_arg_number(const char* text, int* value) {
  // strtol would skip the blank and accept the number, so this test has to come first: " 3" is a
  // file name, "3" a diversion.
  if (is_blank(static_cast<unsigned char>(*text))) return false;
  char* end;
  // The result is cut to its low 32 bits below, so where long has 64 bits 4294967297 becomes 1.
  long v = strtol(text, &end, 10);
  // "12x" stops at the x and is refused. For the empty text nothing is converted, end already
  // points at the terminator and v is 0.
  if (*end != '\0') return false;
  *value = static_cast<int>(static_cast<unsigned long>(v) & 0xffffffffu);
  return true;
}

void undivert_file(int argc, TokenData** argv, const char* name) {
  if (settings.traditional) {
    report_warning("non-numeric argument to builtin `%s'", arg_text(argc, argv, 0));
    return;
  }
  bool refused;
  FILE* f = search_include_path_confined(name, nullptr, &refused);
  if (!f) {
    // A file kept back by --confine gets its own message; errno is consulted only for the other
    // failures.
    if (refused)
      report_refused_file(name);
    else
      report_warning_errno(errno, "cannot undivert `%s'", name);
    return;
  }
  copy_file_to_output(f);
  if (fclose(f) != 0) report_warning_errno(errno, "error undiverting `%s'", name);
}

}  // namespace

void builtin_divert(Arena*, int argc, TokenData** argv) {
  check_arg_count(argv, argc, 1, 2);
  if (argc < 2) {
    make_diversion(0);
    return;
  }
  int n;
  // An argument that is not a number leaves the current diversion unchanged.
  if (parse_numeric_arg(argv, arg_text(argc, argv, 1), &n)) make_diversion(n);
}

void builtin_divnum(Arena* result, int argc, TokenData** argv) {
  check_arg_count(argv, argc, 1, 1);
  int_to_text(result, current_diversion());
}

void builtin_undivert(Arena*, int argc, TokenData** argv) {
  if (argc < 2) {
    undivert_others();
    return;
  }
  // Arguments are handled one by one in order, so numbers and file names can be mixed in one call.
  for (int i = 1; i < argc; i++) {
    const char* text = arg_text(argc, argv, i);
    int n;
    if (undivert_arg_number(text, &n))
      undivert_number(n);
    else
      undivert_file(argc, argv, text);
  }
}
