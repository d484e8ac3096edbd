// Builtins that steer the flow of text: conditionals, shift, dnl, errprint,
// tqwrap, tqexit, the location macros and the syntax-changing wrappers.
#include <cstdlib>
#include <cstring>

#include "arena.h"
#include "builtin.h"
#include "diagnostics.h"
#include "handlers.h"
#include "input.h"
#include "scanner.h"
#include "settings.h"
#include "text_helpers.h"
#include "tokenizer.h"
#include "tracing.h"

namespace {

// Uses the quote strings in force at the time of the call, so an earlier changequote shows in the
// result.
void append_quoted(Arena* result, const char* text) {
  result->grow(left_quote.text, left_quote.len);
  result->grow_str(text);
  result->grow(right_quote.text, right_quote.len);
}

// An index past the last argument appends nothing, which ifdef relies on when its fourth item is
// absent.
void append_arg(Arena* result, int argc, TokenData** argv, int i) {
  result->grow(arg_text(argc, argv, i), arg_len(argc, argv, i));
}

// errprint and tqwrap build their text in the result arena behind whatever
// the expansion holds so far and take it back out afterwards, so the text
// never becomes part of the expansion and needs no memory of its own.
const char* build_joined(Arena* result, int argc, TokenData** argv, size_t* start) {
  *start = result->object_size();
  join_args(result, argc, argv, ' ', false);
  // The callers use the text as a C string. The pointer returned is into the arena object, so it
  // must be used before the caller truncates back to start.
  result->grow_byte('\0');
  return result->object_base() + *start;
}

// Absent arguments are passed as nullptr; the setters give defaults for those.
void pass_delimiters(int argc, TokenData** argv, void (*setter)(const char*, const char*)) {
  // An argument that is present but empty reaches the setter as "", which is distinct from the
  // nullptr of an absent one.
  check_arg_count(argv, argc, 1, 3);
  const char* start = argc > 1 ? arg_text(argc, argv, 1) : nullptr;
  const char* end = argc > 2 ? arg_text(argc, argv, 2) : nullptr;
  setter(start, end);
}

}  // namespace

void builtin_file(Arena* result, int argc, TokenData** argv) {
  check_arg_count(argv, argc, 1, 1);
  append_quoted(result, location_file);
}

void builtin_line(Arena* result, int argc, TokenData** argv) {
  check_arg_count(argv, argc, 1, 1);
  int_to_text(result, location_line);
}

void builtin_program(Arena* result, int argc, TokenData** argv) {
  check_arg_count(argv, argc, 1, 1);
  append_quoted(result, invocation_name());
}

void builtin_changequote(Arena*, int argc, TokenData** argv) {
  pass_delimiters(argc, argv, set_quotes);
}

void builtin_changecom(Arena*, int argc, TokenData** argv) {
  pass_delimiters(argc, argv, set_comments);
}

void builtin_changeword(Arena*, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 2)) return;
  set_word_regexp(arg_text(argc, argv, 1));
}

void builtin_dnl(Arena*, int argc, TokenData** argv) {
  check_arg_count(argv, argc, 1, 1);
  // The place where the call began is saved because reading moves the location on; it serves both
  // the warning and the comparison after the loop.
  const char* file = location_file;
  int line = location_line;
  for (;;) {
    int c = next_char();
    if (c == '\n') break;
    if (c == char_end) {
      diag_report_at(diag_warning_status, 0, file, line,
                     "Warning: end of file treated as newline");
      break;
    }
  }
  // The file is compared by pointer, not by its characters.
  if (location_file != file || location_line != line) mark_input_changed();
}

void builtin_errprint(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 0)) return;
  size_t start;
  const char* text = build_joined(result, argc, argv, &start);
  // Pending output is flushed before the message is written, so the two keep their order when both
  // reach the same terminal.
  flush_all_output();
  xfprintf(stderr, "%s", text);
  fflush(stderr);
  result->truncate_object(start);
}

void builtin_ifdef(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 3, 4)) return;
  Symbol* sym = symbol_lookup(arg_text(argc, argv, 1), arg_len(argc, argv, 1), SYMBOL_FIND);
  // A record kept only for a trace mark does not count as a definition.
  bool defined = sym && sym->value.type != TD_VOID;
  append_arg(result, argc, argv, defined ? 2 : 3);
}

void builtin_ifelse(Arena* result, int argc, TokenData** argv) {
  // A lone argument makes ifelse a comment: nothing to compare, nothing said.
  if (argc == 2) return;
  const char* name = arg_text(argc, argv, 0);
  if (argc < 4) {
    if (!settings.quiet) report_warning("Warning: too few arguments to builtin `%s'", name);
    return;
  }
  int n = argc - 1;
  // Five arguments, for example, are one comparison, its result and a default, with the fifth left
  // over.
  if (n % 3 == 2 && !settings.quiet)
    report_warning("Warning: excess arguments to builtin `%s' ignored", name);
  // w is the first argument of the current comparison and n the number of arguments from w
  // onwards. With seven arguments, 1 and 2 are compared first; if they differ, w becomes 4 and n
  // 4, and if 4 and 5 differ too, argument 7 is the default.
  for (int w = 1;; w += 3, n -= 3) {
    if (strcmp(arg_text(argc, argv, w), arg_text(argc, argv, w + 1)) == 0) {
      append_arg(result, argc, argv, w + 2);
      return;
    }
    // Exactly three left means there is no default, so the expansion is empty.
    if (n == 3) return;
    if (n <= 5) {
      append_arg(result, argc, argv, w + 3);
      return;
    }
  }
}

void builtin_shift(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 0)) return;
  // Moving the array on by one puts the first argument in the slot of the name, so it drops out of
  // the joined list.
  join_args(result, argc - 1, argv + 1, ',', true);
}

void builtin_tqwrap(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 0)) return;
  size_t start;
  // Under --traditional a count of 2, the name and one argument, keeps just the first argument.
  const char* text = build_joined(result, settings.traditional ? 2 : argc, argv, &start);
  // text lies in the arena object that is truncated next, so save_wrapup_text must not hold on to
  // the pointer.
  save_wrapup_text(text);
  result->truncate_object(start);
}

void builtin_tqexit(Arena*, int argc, TokenData** argv) {
  check_arg_count(argv, argc, 1, 2);
  int value = 0;
  // A non-numeric argument exits with 1, as does a number outside 0 to 255, such as 256; the
  // latter also gets its warning here.
  if (argc > 1 && !parse_numeric_arg(argv, arg_text(argc, argv, 1), &value)) {
    value = 1;
  } else if (value < 0 || value > 255) {
    report_warning("exit status out of range: `%d'", value);
    value = 1;
  }
  set_debug_stream(stderr);
  flush_all_output();
  if (value == 0 && run_status == 0) exit(0);
  // Asking for 0 does not hide a nonzero run_status, whereas a nonzero request takes precedence
  // over it.
  int status = value == 0 ? run_status : value;
  failure_status = status;
  exit(status);
}
