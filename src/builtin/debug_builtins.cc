// debugmode, debugfile, traceon, traceoff and dumpdef.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "arena.h"
#include "builtin.h"
#include "diagnostics.h"
#include "handlers.h"
#include "tokenizer.h"
#include "tracing.h"

namespace {

// The unused second parameter gives this the callback shape for_each_symbol expects, which is why
// the callers pass nullptr.
void mark_traced(Symbol* sym, void*) { sym->flags |= SYMBOL_TRACED; }

// A void record exists only to carry the trace mark; without the mark it
// has no reason to exist.
void clear_traced(Symbol* sym, void*) {
  // The mark goes first because it was all that justified a void record; the record can be gone
  // after the pop, so no caller may use sym once this returns. for_each_symbol runs this as a
  // callback too, so its walk has to survive losing the symbol it is visiting.
  sym->flags &= ~SYMBOL_TRACED;
  if (sym->value.type == TD_VOID) symbol_lookup(sym->name, sym->name_len, SYMBOL_POP);
}

// Callback for dumpdef: data is the result arena, and what gets appended is the pointer to the
// symbol, not a copy of the record. Records that exist only for a trace mark are skipped, which
// keeps TD_VOID out of dump_one.
void collect_defined(Symbol* sym, void* data) {
  if (sym->value.type == TD_VOID) return;
  static_cast<Arena*>(data)->grow(&sym, sizeof sym);
}

void dump_one(FILE* out, const Symbol* sym) {
  xfprintf(out, "%s:\t", sym->name);
  switch (sym->value.type) {
    case TD_BUILTIN: {
      // The lookup also knows the placeholder's handler, so nullptr here means the symbol table
      // and the builtin table disagree, not that a frozen file named an unknown builtin.
      const BuiltinDesc* desc = find_builtin_by_handler(sym->value.handler);
      if (!desc) internal_error("builtin not found in builtin table");
      xfprintf(out, "<%s>\n", desc->name);
      break;
    }
    case TD_TEXT:
      if (debug_flags & DEBUG_QUOTE)
        xfprintf(out, "%s%s%s\n", left_quote.text, sym->value.text, right_quote.text);
      else
        xfprintf(out, "%s\n", sym->value.text);
      break;
    default:
      internal_error("bad token data type in tq_dumpdef ()");
  }
}

}  // namespace

// No argument clears every flag. The result of the count check is ignored because argc counts the
// name, so the minimum of 1 holds and only the warning about too many can come.
void builtin_debugmode(Arena*, int argc, TokenData** argv) {
  check_arg_count(argv, argc, 1, 2);
  if (argc == 1) {
    debug_flags = 0;
    return;
  }
  const char* s = arg_text(argc, argv, 1);
  // A leading sign selects removing from or adding to the current flags; without one the decoded
  // set replaces them. The sign is stripped before decoding, but the warning shows the argument as
  // written.
  char sign = (*s == '-' || *s == '+') ? *s : '\0';
  int flags = decode_debug_flags(sign ? s + 1 : s);
  // Returning here leaves debug_flags as they were, so a bad argument changes nothing.
  if (flags < 0) {
    report_warning("Debugmode: bad debug flags: `%s'", s);
    return;
  }
  if (sign == '-')
    debug_flags &= ~flags;
  else if (sign == '+')
    debug_flags |= flags;
  else
    debug_flags = flags;
}

void builtin_debugfile(Arena*, int argc, TokenData** argv) {
  check_arg_count(argv, argc, 1, 2);
  // A missing argument goes back to stderr, while an empty one is passed on to set_debug_file.
  if (argc == 1) {
    set_debug_stream(stderr);
    return;
  }
  const char* name = arg_text(argc, argv, 1);
  // Discarding debug output writes no file.
  if (*name != '\0' && disabled_by_confine(argc, argv)) return;
  if (!set_debug_file(name)) report_warning_errno(errno, "cannot set debug file `%s'", name);
}

void builtin_traceon(Arena*, int argc, TokenData** argv) {
  if (argc == 1) {
    for_each_symbol(mark_traced, nullptr);
    return;
  }
  for (int i = 1; i < argc; i++) {
    const char* name = arg_text(argc, argv, i);
    int len = arg_len(argc, argv, i);
    Symbol* sym = symbol_lookup(name, len, SYMBOL_FIND);
    // A name without a record gets one so that the mark has somewhere to live before the macro is
    // defined; clear_traced pops it again if it is still void by then.
    if (!sym) sym = symbol_lookup(name, len, SYMBOL_INSERT);
    sym->flags |= SYMBOL_TRACED;
  }
}

void builtin_traceoff(Arena*, int argc, TokenData** argv) {
  if (argc == 1) {
    for_each_symbol(clear_traced, nullptr);
    return;
  }
  for (int i = 1; i < argc; i++) {
    // Looks up without inserting, so turning tracing off for an unknown name creates nothing.
    Symbol* sym = symbol_lookup(arg_text(argc, argv, i), arg_len(argc, argv, i), SYMBOL_FIND);
    if (sym) clear_traced(sym, nullptr);
  }
}

void builtin_dumpdef(Arena* result, int argc, TokenData** argv) {
  // The record list is built behind the expansion in the result arena and
  // taken out again, so the expansion stays empty.  Pad first so the
  // pointers are aligned (the object itself starts on a 16-byte boundary).
  size_t start = result->object_size();
  while (result->object_size() % alignof(Symbol*)) result->grow_byte('\0');
  // Differs from start by the padding: with 8-byte pointers and 5 bytes already in the object,
  // three zeros are added and the list begins at 8.
  size_t list_start = result->object_size();
  if (argc == 1) {
    for_each_symbol(collect_defined, result);
  } else {
    for (int i = 1; i < argc; i++) {
      const char* name = arg_text(argc, argv, i);
      Symbol* sym = symbol_lookup(name, arg_len(argc, argv, i), SYMBOL_FIND);
      if (sym && sym->value.type != TD_VOID)
        result->grow(&sym, sizeof sym);
      else
        report_warning("undefined macro `%s'", name);
    }
  }
  // The base is read only after the last grow, so the list does not depend on the object staying
  // in place while it is built.
  Symbol** list = reinterpret_cast<Symbol**>(result->object_base() + list_start);
  size_t count = (result->object_size() - list_start) / sizeof(Symbol*);
  // Sorts by byte value, not by locale. A name given twice is listed twice.
  std::sort(list, list + count,
            [](const Symbol* a, const Symbol* b) { return strcmp(a->name, b->name) < 0; });
  if (FILE* out = debug_stream())
    for (size_t i = 0; i < count; i++) dump_one(out, list[i]);
  // Cuts back to start, not list_start, so the alignment padding leaves the expansion as well.
  result->truncate_object(start);
}
