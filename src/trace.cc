// Trace lines for macro calls.  One line at a time is built in a private
// arena and written with a single formatted write; the arena's memory is
// reused line after line, so tracing allocates nothing in the steady state.
#include <cstdarg>
#include <cstring>

#include "arena.h"
#include "builtin/builtin.h"
#include "diagnostics.h"
#include "expansion.h"
#include "input.h"
#include "settings.h"
#include "tokenizer.h"
#include "tracing.h"

namespace {

// The open object of this one arena is the line being built. It outlives single calls, so text
// stays in it until trace_finish_line or trace_discard_line empties it.
Arena& trace_arena() {
  static Arena arena;
  return arena;
}

void append_limited(Arena& out, const char* text) {
  size_t len = strlen(text);
  // A zero or negative arglength means no limit.
  size_t limit = settings.arglength > 0 ? static_cast<size_t>(settings.arglength) : 0;
  // A text exactly as long as the limit gets the dots too: with limit 3, "ab" stays whole and
  // "abc" becomes "abc...".
  if (limit && len >= limit) {
    out.grow(text, limit);
    out.grow("...", 3);
  } else {
    out.grow(text, len);
  }
}

// The trace format: %s text, %S text cut to --arglength, %d int, and %l/%r
// the quotes when the q flag asks for them (they take no value).
void trace_append(const char* format, ...) {
  Arena& out = trace_arena();
  va_list args;
  va_start(args, format);
  for (const char* p = format; *p; p++) {
    // A '%' that ends the format is copied as it is, so the step to the letter below cannot pass
    // the NUL.
    if (*p != '%' || !p[1]) {
      out.grow_byte(*p);
      continue;
    }
    switch (*++p) {
      case 's':
        out.grow_str(va_arg(args, const char*));
        break;
      case 'S':
        append_limited(out, va_arg(args, const char*));
        break;
      case 'd': {
        char buf[16];
        int n = snprintf(buf, sizeof buf, "%d", va_arg(args, int));
        out.grow(buf, static_cast<size_t>(n));
        break;
      }
      case 'l':
        if (debug_flags & DEBUG_QUOTE) out.grow(left_quote.text, left_quote.len);
        break;
      case 'r':
        if (debug_flags & DEBUG_QUOTE) out.grow(right_quote.text, right_quote.len);
        break;
      default:
        out.grow_byte('%');
        out.grow_byte(*p);
        break;
    }
  }
  va_end(args);
}

void trace_line_start(int id) {
  trace_append("tqtrace:");
  if (location_line != 0) {
    if (debug_flags & DEBUG_FILE) trace_append("%s:", location_file);
    if (debug_flags & DEBUG_LINE) trace_append("%d:", location_line);
  }
  trace_append(" -%d- ", expansion_level());
  if (debug_flags & DEBUG_CALL_ID) trace_append("id %d: ", id);
}

void trace_finish_line() {
  Arena& out = trace_arena();
  // The NUL lets the whole line be written as one %s. The object is emptied even when there is no
  // debug stream, or the next line would start with this one's text.
  out.grow_byte('\0');
  if (FILE* debug = debug_stream()) xfprintf(debug, "%s\n", out.object_base());
  out.truncate_object(0);
}

}  // namespace

void trace_discard_line() { trace_arena().truncate_object(0); }

void trace_call_start(const char* name, int id) {
  trace_line_start(id);
  trace_append("%s ...", name);
  trace_finish_line();
}

void trace_pre(const char* name, int id, int argc, TokenData** argv) {
  trace_line_start(id);
  trace_append("%s", name);
  // argc counts the macro name, so a call without arguments shows no parentheses.
  if ((debug_flags & DEBUG_ARGS) && argc > 1) {
    trace_append("(");
    for (int i = 1; i < argc; i++) {
      if (i > 1) trace_append(", ");
      const TokenData* arg = argv[i];
      switch (arg->type) {
        case TD_TEXT:
          trace_append("%l%S%r", arg->text);
          break;
        case TD_BUILTIN: {
          const BuiltinDesc* desc = find_builtin_by_handler(arg->handler);
          if (!desc) internal_error("builtin not found in builtin table! (trace_pre ())");
          trace_append("<%s>", desc->name);
          break;
        }
        default:
          internal_error("bad token data type (trace_pre ())");
      }
    }
    trace_append(")");
  }
  // With DEBUG_CALL the line ends here and trace_call_end begins another. Without it the line
  // stays open for trace_call_end to complete, and trace text added in between would land in it.
  if (debug_flags & DEBUG_CALL) {
    trace_append(" -> ???");
    trace_finish_line();
  }
}

// For foo with arguments a and b, DEBUG_CALL gives a fresh line with "foo(...)"; otherwise the
// line trace_pre left open, such as "foo(a, b)", is continued. A null expansion adds no arrow, but
// the line is still finished.
void trace_call_end(const char* name, int id, int argc, const char* expansion) {
  if (debug_flags & DEBUG_CALL) {
    trace_line_start(id);
    trace_append("%s%s", name, argc > 1 ? "(...)" : "");
  }
  if (expansion && (debug_flags & DEBUG_EXPANSION)) trace_append(" -> %l%S%r", expansion);
  trace_finish_line();
}

void trace_reset_for_testing() { trace_arena().release_all(); }
