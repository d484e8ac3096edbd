// define, pushdef, undefine, popdef, defn, builtin, indir, and the handler
// that stands in for builtins a frozen file names but this program lacks.
#include "arena.h"
#include "builtin.h"
#include "diagnostics.h"
#include "expansion.h"
#include "handlers.h"
#include "input.h"
#include "tokenizer.h"

namespace {

bool is_builtin_token(int argc, TokenData** argv, int i) {
  return i < argc && argv[i]->type == TD_BUILTIN;
}

// A builtin token is a name only for the engine's own bookkeeping; as a
// macro name it would be meaningless, so every handler that takes a name
// refuses it the same way.
bool reject_builtin_name(int argc, TokenData** argv) {
  if (!is_builtin_token(argc, argv, 1)) return false;
  report_warning("Warning: %s: invalid macro name ignored", arg_text(argc, argv, 0));
  return true;
}

// An indirect call hands its arguments on without the engine's filtering,
// so a callee that cannot take builtin tokens must see them as empty text,
// exactly as if the engine had dropped them while collecting.
void flatten_builtin_args(int argc, TokenData** argv) {
  for (int i = 2; i < argc; i++) {
    if (argv[i]->type != TD_BUILTIN) continue;
    argv[i]->type = TD_TEXT;
    argv[i]->text = argv[i]->full_text = "";
    argv[i]->len = 0;
    argv[i]->handler = nullptr;
  }
}

void define_macro(int argc, TokenData** argv, SymbolLookupMode mode) {
  if (!check_arg_count(argv, argc, 2, 3)) return;
  if (reject_builtin_name(argc, argv)) return;
  const char* name = argv[1]->text;
  int name_len = argv[1]->len;
  if (argc == 2) {
    define_text_macro(name, name_len, "", 0, mode);
    return;
  }
  const TokenData* value = argv[2];
  switch (value->type) {
    case TD_TEXT:
      define_text_macro(name, name_len, value->text, static_cast<size_t>(value->len), mode);
      return;
    case TD_BUILTIN:
      if (const BuiltinDesc* desc = find_builtin_by_handler(value->handler))
        define_builtin_symbol(name, desc, mode);
      return;
    default:
      internal_error("bad token data type in define_macro ()");
  }
}

void remove_each(int argc, TokenData** argv, SymbolLookupMode mode) {
  if (!check_arg_count(argv, argc, 2, 0)) return;
  for (int i = 1; i < argc; i++)
    symbol_lookup(arg_text(argc, argv, i), arg_len(argc, argv, i), mode);
}

}  // namespace

void builtin_define(Arena*, int argc, TokenData** argv) {
  define_macro(argc, argv, SYMBOL_INSERT);
}

void builtin_pushdef(Arena*, int argc, TokenData** argv) {
  define_macro(argc, argv, SYMBOL_PUSH);
}

void builtin_undefine(Arena*, int argc, TokenData** argv) {
  remove_each(argc, argv, SYMBOL_REMOVE);
}

void builtin_popdef(Arena*, int argc, TokenData** argv) {
  remove_each(argc, argv, SYMBOL_POP);
}

void builtin_defn(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 0)) return;
  for (int i = 1; i < argc; i++) {
    const char* name = arg_text(argc, argv, i);
    Symbol* sym = symbol_lookup(name, arg_len(argc, argv, i), SYMBOL_FIND);
    if (!sym) continue;
    switch (sym->value.type) {
      case TD_VOID:  // kept only to carry a trace mark
        break;
      case TD_TEXT:
        result->grow(left_quote.text, left_quote.len);
        result->grow(sym->value.text, sym->value.len);
        result->grow(right_quote.text, right_quote.len);
        break;
      case TD_BUILTIN:
        if (sym->value.handler == builtin_placeholder)
          report_warning("builtin `%s' requested by frozen file is not supported", name);
        else if (argc == 2)
          push_builtin_token(sym->value.handler);
        else
          report_warning("Warning: cannot concatenate builtin `%s'", name);
        break;
      default:
        internal_error("bad symbol type in tq_defn ()");
    }
  }
}

void builtin_builtin(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 0)) return;
  if (reject_builtin_name(argc, argv)) return;
  const char* name = argv[1]->text;
  const BuiltinDesc* desc = find_builtin_by_name(name);
  if (desc == &placeholder_builtin) {
    report_warning("undefined builtin `%s'", name);
    return;
  }
  if (argc > 2 && !(desc->flags & BUILTIN_TAKES_BUILTIN_ARGS))
    flatten_builtin_args(argc, argv);
  desc->handler(result, argc - 1, argv + 1);
}

void builtin_indir(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 0)) return;
  if (reject_builtin_name(argc, argv)) return;
  const char* name = argv[1]->text;
  Symbol* sym = symbol_lookup(name, argv[1]->len, SYMBOL_FIND);
  if (!sym || sym->value.type == TD_VOID) {
    report_warning("undefined macro `%s'", name);
    return;
  }
  if (argc > 2 && !sym->takes_builtin_args()) flatten_builtin_args(argc, argv);
  // The callee may undefine its own name (indir(`undefine', `undefine')); the
  // record must outlive the call, as it does for calls made by the engine.
  sym->pending++;
  call_macro(sym, argc - 1, argv + 1, result);
  sym->pending--;
  if (sym->deleted()) release_symbol(sym);
}

void builtin_placeholder(Arena*, int argc, TokenData** argv) {
  report_warning("builtin `%s' requested by frozen file is not supported",
                 arg_text(argc, argv, 0));
}
