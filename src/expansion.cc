#include "expansion.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "arena.h"
#include "call_stats.h"
#include "diagnostics.h"
#include "input.h"
#include "output.h"
#include "settings.h"
#include "text_helpers.h"
#include "tracing.h"

int expansion_level = 0;
int call_id = 0;

namespace {

// The length of the expansion of the call that ended last (for
// --call-stats): nothing runs between the end of a call's expansion and
// the end of the call.
size_t expansion_bytes = 0;

// The expansion of a text macro called from the bulk copy of top-level
// text, built here instead of on the input stack (see finish_plain_call).
Arena rescan_arena;
constexpr size_t kKeptRescanSize = 64 * 1024;

// Argument texts and their token data.  A call releases it back to the mark
// it took at its start, so the arena's memory is reused call after call.
Arena argument_arena;
// The pointer arrays of all calls in progress, as one growing object: each
// call appends its pointers after those of the call whose argument it is
// being collected for, and truncates them away when it ends.
Arena argv_arena;

// A call that begins in the middle of an enclosing call's argument cannot
// use that arena (the argument is an open object there), so it borrows an
// arena of its own.  They are kept for reuse: the chunk holding a call's
// first object survives the release, so steady nesting costs no allocation.
std::vector<Arena*> spare_arenas;
size_t spares_in_use = 0;

inline bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Short pieces skip the library copy (see copy_short).
inline void append_short(Arena* arena, const char* text, size_t len) {
  if (len > 16) {
    arena->grow(text, len);
    return;
  }
  copy_short(arena->reserve(len), text, len);
  arena->commit(len);
}

// Length of a token's text up to its first NUL byte.  Token texts are
// NUL-terminated at their length, so strlen never runs past it; most tokens
// are single bytes and skip the call.
inline size_t text_len_to_nul(const char* text, int len) {
  if (len == 1) return text[0] != '\0';
  return strlen(text);
}

// An argument's text and its token data share one arena object: the text
// first, then the token data at the next 8-byte boundary.
inline size_t token_data_offset(size_t text_size) {
  return (text_size + alignof(TokenData) - 1) & ~(alignof(TokenData) - 1);
}

// scan_plain under a word expression: the tokenizer's scan, with the
// lookup of the words that pass the word filter.  A word that names a macro
// but spans lines is left to the token loop, which counts them before the
// call.
[[gnu::noinline]] const unsigned char* scan_plain_expression(const unsigned char* p,
                                                             const unsigned char* e,
                                                             bool parens_plain, size_t* newlines,
                                                             Symbol** macro,
                                                             size_t* macro_len) {
  *macro = nullptr;
  for (;;) {
    ExprWord w;
    p = scan_expression_text(p, e, parens_plain, newlines, &w);
    if (!w.text) return p;
    Symbol* sym = symbol_find_word(w.text, w.len);
    if (sym && sym->value.type != TD_VOID) {
      if (w.newlines == 0) {
        *macro = sym;
        *macro_len = static_cast<size_t>(w.end - p);
      }
      return p;
    }
    *newlines += w.newlines;
    p = w.end;
  }
}

// Scans plain text from p on: bytes of class COPY_PLAIN (and COPY_PAREN
// when parens_plain), and words that name no macro.  Returns where it
// stopped: at e, or before a byte of another class, a word that reaches e
// (it may go on in the next block), or a word that names a macro, which is
// then *macro, *macro_len bytes long (else *macro is null).  Counts the
// newlines passed.
inline const unsigned char* scan_plain(const unsigned char* p, const unsigned char* e,
                                       bool parens_plain, size_t* newlines,
                                       Symbol** macro, size_t* macro_len) {
  const CopyClass last_plain = parens_plain ? COPY_PAREN : COPY_PLAIN;
  size_t nl = 0;
  *macro = nullptr;
  for (;;) {
    // The NUL at e stops both loops (it is of class COPY_STOP and no word
    // part).
    CopyClass k;
    while ((k = copy_class[*p]) <= last_plain) {
      nl += *p == '\n';
      p++;
    }
    if (p == e || k != COPY_WORD) break;
    const unsigned char* word = p;
    size_t len = 1;
    while (builtin_word_part[word[len]]) len++;
    p = word + len;
    if (p == e) {
      p = word;
      break;
    }
    // The word filter needs no hash: most words are settled by their
    // length and end bytes alone.
    unsigned slot = symbol_word_slot(word, len);
    if (symbol_word_entered(slot)) {
      Symbol* sym = symbol_find_entered_word(reinterpret_cast<const char*>(word),
                                             static_cast<int>(len), slot);
      if (sym && sym->value.type != TD_VOID) {
        *macro = sym;
        *macro_len = len;
        p = word;
        break;
      }
    }
  }
  *newlines += nl;
  return p;
}

[[gnu::noinline]] bool take_open_paren_token() {
  if (peek_token_kind() != TOKEN_OPEN) return false;
  TokenData paren;
  read_token(&paren, nullptr);
  return true;
}

// Consumes an opening parenthesis when it comes next; the common case is
// settled from the top block's bytes.
inline bool take_open_paren() {
  const char *b, *e;
  if (input_block_span(&b, &e) && *b == '(' && copy_class['('] == COPY_PAREN) {
    input_consume_block(1, 0);
    return true;
  }
  return take_open_paren_token();
}

enum ArgumentScan { ARG_GOES_ON, ARG_COMMA, ARG_CLOSE };

// The most arguments a quick call (see make_call) takes.
constexpr int kQuickArguments = 9;

// Scans an argument's text from p on: plain text, words that name no macro
// and nested parentheses (*depth deep), up to the comma or closing
// parenthesis that ends the argument, which *result then names (else it is
// ARG_GOES_ON: the scan stopped at e or at what only the token loop reads).
// Returns where it stopped.
template <bool by_expression>
[[gnu::always_inline]] inline const unsigned char* scan_to_argument_end(
    const unsigned char* p, const unsigned char* e, int* depth, size_t* newlines,
    ArgumentScan* result) {
  *result = ARG_GOES_ON;
  for (;;) {
    Symbol* macro;
    size_t macro_len;
    p = by_expression
            ? scan_plain_expression(p, e, false, newlines, &macro, &macro_len)
            : scan_plain(p, e, false, newlines, &macro, &macro_len);
    if (p == e || copy_class[*p] != COPY_PAREN) return p;
    if (*p == '(') {
      ++*depth;
    } else if (*depth > 0) {
      if (*p == ')') --*depth;
    } else {
      *result = *p == ',' ? ARG_COMMA : ARG_CLOSE;
      return p;
    }
    p++;
  }
}

// The bulk part of collecting an argument: takes leading blanks (while
// *leading), plain text, nested parentheses and words that name no macro
// straight from the top input block into arena, and the comma or closing
// parenthesis that ends the argument.  ARG_GOES_ON: the rest is for the
// token loop.
template <bool by_expression>
ArgumentScan scan_argument(Arena* arena, bool* leading, int* depth) {
  const char *begin, *end;
  if (!input_block_span(&begin, &end)) return ARG_GOES_ON;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  const unsigned char* p = b;
  size_t newlines = 0;
  ArgumentScan result = ARG_GOES_ON;
  if (*leading) {
    while (copy_class[*p] == COPY_PLAIN && is_blank(*p)) newlines += *p++ == '\n';
    if (p != e) *leading = false;
  }
  const unsigned char* text = p;
  if (!*leading)
    p = scan_to_argument_end<by_expression>(p, e, depth, &newlines, &result);
  append_short(arena, reinterpret_cast<const char*>(text), static_cast<size_t>(p - text));
  if (result != ARG_GOES_ON) p++;
  input_consume_block(static_cast<size_t>(p - b), newlines);
  return result;
}

[[gnu::noinline]] ArgumentScan scan_expression_argument(Arena* arena, bool* leading, int* depth) {
  return scan_argument<true>(arena, leading, depth);
}

// An argument that the bulk scan takes whole, up to the comma or closing
// parenthesis that ends it: *text and *len delimit it (leading blanks
// dropped) in the top input block, and it is consumed with its end.
// ARG_GOES_ON: nothing is consumed.
ArgumentScan scan_whole_argument(const char** text, size_t* len) {
  const char *begin, *end;
  if (!input_block_span(&begin, &end)) return ARG_GOES_ON;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  const unsigned char* p = b;
  size_t newlines = 0;
  while (copy_class[*p] == COPY_PLAIN && is_blank(*p)) newlines += *p++ == '\n';
  const unsigned char* start = p;
  int depth = 0;
  ArgumentScan result;
  p = scan_to_argument_end<false>(p, e, &depth, &newlines, &result);
  if (result == ARG_GOES_ON) return ARG_GOES_ON;
  *text = reinterpret_cast<const char*>(start);
  *len = static_cast<size_t>(p - start);
  input_consume_block(static_cast<size_t>(p + 1 - b), newlines);
  return result;
}

// An argument's length is an int: a longer argument is cut to INT_MAX bytes
// and counted here, so that its call can warn once the call's location is
// current (warn_cut_arguments).
int cut_arguments = 0;

inline int clamp_length(size_t len) {
  if (len <= static_cast<size_t>(INT_MAX)) return static_cast<int>(len);
  cut_arguments++;
  return INT_MAX;
}

[[gnu::noinline, gnu::cold]] void report_cut_arguments(const Symbol* sym, int before) {
  for (; cut_arguments > before; cut_arguments--)
    report_warning("truncating macro `%s' argument to INT_MAX bytes", sym->name);
}

// Warns for each argument cut since the count was `before`; nested calls
// have warned for theirs already.
inline void warn_cut_arguments(const Symbol* sym, int before) {
  if (__builtin_expect(cut_arguments != before, 0)) report_cut_arguments(sym, before);
}

// Finishes the argument built as arena's open object (text, or the builtin
// token of handler) and appends a pointer to its token data to the argument
// vector.
[[gnu::always_inline]] inline void store_argument(Arena* arena, TokenDataType type,
                                                  BuiltinHandler handler) {
  size_t len = arena->object_size();
  // The NUL, the padding and the token data in one step.
  size_t at = token_data_offset(len + 1);
  size_t tail = at - len + sizeof(TokenData);
  arena->reserve(tail)[0] = '\0';
  arena->commit(tail);
  char* text = static_cast<char*>(arena->finish());
  TokenData* arg = new (text + at) TokenData();
  if (type == TD_BUILTIN) {
    arg->type = TD_BUILTIN;
    arg->handler = handler;
    arg->text = arg->full_text = "";
  } else {
    arg->type = TD_TEXT;
    arg->text = arg->full_text = text;
    arg->len = clamp_length(len);
  }
  argv_arena.grow(&arg, sizeof arg);
}

// Collects one argument of a call of sym into arena and appends a pointer to
// its token data to the argument vector.  Returns true when the argument
// list goes on (the argument ended with a comma).  In line: a frame of its
// own on top of the call's would be kept by every level of nested calls.
[[gnu::always_inline]] inline bool expand_argument(Arena* arena, Symbol* sym) {
  const char* start_file = location_file;
  int start_line = location_line;

  // The argument is void until text or a builtin token arrives; the bytes
  // appended so far are the open object of the arena.
  TokenDataType type = TD_VOID;
  BuiltinHandler handler = nullptr;
  int depth = 0;
  bool more;
  bool leading = true;  // blanks before the text are dropped

  for (;;) {
    // A run of plain text is taken in bulk before each token.
    if (ArgumentScan scan = expression_words ? scan_expression_argument(arena, &leading, &depth)
                                             : scan_argument<false>(arena, &leading, &depth)) {
      more = scan == ARG_COMMA;
      goto finished;
    }
    // Declared here, so that an argument taken whole by the scan above
    // builds no token record.
    TokenData td;
    TokenKind kind = read_token(&td, nullptr);
    if (leading) {
      if (kind == TOKEN_SIMPLE && is_blank(static_cast<unsigned char>(td.text[0]))) continue;
      leading = false;
    }
    switch (kind) {
      case TOKEN_END:
        diag_fatal_at(0, start_file, start_line, "ERROR: end of file in argument list");

      case TOKEN_COMMA:
      case TOKEN_CLOSE:
        if (depth == 0) {
          more = kind == TOKEN_COMMA;
          goto finished;
        }
        [[fallthrough]];
      case TOKEN_OPEN:
      case TOKEN_SIMPLE:
        if (td.text[0] == '(')
          depth++;
        else if (td.text[0] == ')')
          depth--;
        expand_token(arena, kind, &td, start_line);
        break;

      case TOKEN_STRING:
      case TOKEN_WORD:
        expand_token(arena, kind, &td, start_line);
        break;

      case TOKEN_BUILTIN:
        if (!sym->takes_builtin_args()) break;
        if (type == TD_VOID && arena->object_size() == 0) {
          type = TD_BUILTIN;
          handler = td.handler;
        } else {
          report_warning("Warning: cannot concatenate builtin tokens");
          type = TD_VOID;
        }
        break;

      default:
        internal_error("bad token type in expand_argument ()");
    }
  }

finished:
  if (type == TD_BUILTIN && arena->object_size() > 0) {
    report_warning("Warning: cannot concatenate builtin tokens");
    type = TD_TEXT;
  }
  store_argument(arena, type, handler);
  return more;
}

// The expansion of a call made from copy_plain_text, in rescan_arena, is
// rescanned as pushed text would be.  Most expansions are plain text all
// through, and reading them back would copy them to the output unchanged:
// they go there at once, without the push and the drop of a string block.
// What the scan cannot take (a call, a quote or comment, a word that may go
// on after the expansion) is pushed from there on, at the call's location,
// as the block of the whole expansion would have been.
void finish_plain_call(const char* call_file, int call_line) {
  size_t n = rescan_arena.object_size();
  expansion_bytes = n;
  if (n == 0) return;
  rescan_arena.grow_byte('\0');  // the stop byte of the scan
  const unsigned char* b = reinterpret_cast<const unsigned char*>(rescan_arena.object_base());
  const unsigned char* e = b + n;
  size_t newlines = 0;  // the line count of a string block stays put
  Symbol* macro;
  size_t macro_len;
  const unsigned char* p = scan_plain(b, e, true, &newlines, &macro, &macro_len);
  emit_plain_run(reinterpret_cast<const char*>(b), static_cast<size_t>(p - b));
  if (p != e) {
    const char* reached_file = location_file;
    int reached_line = location_line;
    location_file = call_file;
    location_line = call_line;
    Arena* rest = push_string_begin();
    rest->grow(p, static_cast<size_t>(e - p));
    push_string_end();
    location_file = reached_file;
    location_line = reached_line;
  }
  // A large expansion gives its memory back at once, as its pushed block
  // would have when dropped.
  if (n > kKeptRescanSize)
    rescan_arena.release_all();
  else
    rescan_arena.truncate_object(0);
}

// The quick call: an untraced text macro met in plain text whose
// arguments the bulk scan takes whole.  Nothing runs while they are
// collected, so the input block they lie in stays as it is, and the body
// is substituted from there into rescan_arena; only the substitution looks
// at them, by their lengths.  A call that does not fit leaves the
// arguments taken so far in quick_spans for the ordinary call to take over
// at once (nothing runs in between, so one set of spans serves every level
// of nesting).  The spans and the substitution's records stay out of the
// frame of make_call, which every level of nested calls keeps.
struct Span {
  const char* text;
  size_t len;
};
Span quick_spans[kQuickArguments];

// Takes the arguments of a quick call into quick_spans, *count of them;
// *paren tells whether there is an argument list.  True when the list was
// taken whole (or there is none).
inline bool take_quick_arguments(bool* paren, int* count) {
  *count = 0;
  if (!(*paren = take_open_paren())) return true;
  while (*count < kQuickArguments) {
    Span* span = &quick_spans[*count];
    ArgumentScan scan = scan_whole_argument(&span->text, &span->len);
    if (scan == ARG_GOES_ON) return false;
    ++*count;
    if (scan == ARG_CLOSE) return true;
  }
  return false;
}

// The body of a quick call with its `count` arguments substituted into
// rescan_arena.
[[gnu::noinline]] void substitute_quick_call(Symbol* sym, int count, const char* call_file,
                                             int call_line) {
  alignas(TokenData) unsigned char storage[(kQuickArguments + 1) * sizeof(TokenData)];
  TokenData* data = reinterpret_cast<TokenData*>(storage);
  TokenData* argv[kQuickArguments + 1];
  const int cuts_before = cut_arguments;
  argv[0] = new (data) TokenData{TD_TEXT, sym->name_len, sym->name, sym->name, nullptr};
  for (int i = 0; i < count; i++)
    argv[i + 1] = new (data + i + 1) TokenData{TD_TEXT, clamp_length(quick_spans[i].len),
                                               quick_spans[i].text, quick_spans[i].text, nullptr};
  const char* reached_file = location_file;
  int reached_line = location_line;
  location_file = call_file;
  location_line = call_line;
  warn_cut_arguments(sym, cuts_before);
  substitute_body(&rescan_arena, sym, count + 1, argv);
  location_file = reached_file;
  location_line = reached_line;
}

// The whole call sequence of one macro call.  `target` is the arena of the
// argument being collected when the call appears inside one, else null.
// `plain_rescan`: the call was met by copy_plain_text, which may have an
// untraced text macro's expansion rescanned by finish_plain_call.
// Kept out of line so that copying ordinary tokens stays cheap.  Leaves the
// length of the expansion in expansion_bytes.
[[gnu::noinline]] void make_call(Symbol* sym, Arena* target, bool plain_rescan) {
  sym->pending++;
  expansion_level++;
  if (settings.nesting_limit > 0 && expansion_level > settings.nesting_limit)
    diag_fatal(0, "recursion limit of %d exceeded, use -L<N> to change it",
               settings.nesting_limit);

  const char* call_file = location_file;
  int call_line = location_line;
  int id = ++call_id;

  bool traced = (debug_flags & DEBUG_TRACE_ALL) || sym->traced();
  if (traced && (debug_flags & DEBUG_CALL)) trace_call_start(sym->name, id);

  int quick = -1;  // arguments taken as spans; -1: not tried
  bool paren = false;
  if (plain_rescan && !traced && sym->value.type == TD_TEXT) {
    if (take_quick_arguments(&paren, &quick)) {
      substitute_quick_call(sym, quick, call_file, call_line);
      expansion_level--;
      sym->pending--;
      if (sym->deleted()) release_symbol(sym);
      finish_plain_call(call_file, call_line);
      return;
    }
  }

  // Where this call's arguments live.  An enclosing argument that has not
  // received any byte yet leaves its arena's top free for us to use.
  Arena* arena = target ? target : &argument_arena;
  bool borrowed = false;
  if (arena->object_size() > 0) {
    if (spares_in_use == spare_arenas.size()) spare_arenas.push_back(new Arena());
    arena = spare_arenas[spares_in_use++];
    borrowed = true;
  }

  // Element 0 carries a copy of the name: the record may lose its name
  // while the call runs (undefine during argument collection).
  void* mark = arena->alloc(sizeof(TokenData) + sym->name_len + 1);
  TokenData* name = new (mark) TokenData();
  char* name_text = static_cast<char*>(mark) + sizeof(TokenData);
  size_t name_size = static_cast<size_t>(sym->name_len) + 1;
  if (name_size <= 16)
    copy_short(name_text, sym->name, name_size);
  else
    memcpy(name_text, sym->name, name_size);
  name->type = TD_TEXT;
  name->text = name->full_text = name_text;
  name->len = sym->name_len;

  size_t argv_start = argv_arena.object_size();
  argv_arena.grow(&name, sizeof name);
  const int cuts_before = cut_arguments;

  bool collect;
  if (quick >= 0) {
    // The rest of a quick call: its arguments so far become ordinary ones.
    for (int i = 0; i < quick; i++) {
      append_short(arena, quick_spans[i].text, quick_spans[i].len);
      store_argument(arena, TD_TEXT, nullptr);
    }
    collect = paren;
  } else {
    collect = take_open_paren();
  }
  if (collect) {
    while (expand_argument(arena, sym)) {
    }
  }

  int argc = static_cast<int>((argv_arena.object_size() - argv_start) / sizeof(TokenData*));
  TokenData** argv = reinterpret_cast<TokenData**>(argv_arena.object_base() + argv_start);

  const char* reached_file = location_file;
  int reached_line = location_line;
  location_file = call_file;
  location_line = call_line;
  warn_cut_arguments(sym, cuts_before);

  if (traced) trace_pre(sym->name, id, argc, argv);

  // The record's definition cannot change while the call runs: a new one
  // goes to a fresh record.
  const bool rescan_here = plain_rescan && !traced && sym->value.type == TD_TEXT;
  if (rescan_here) {
    substitute_body(&rescan_arena, sym, argc, argv);
  } else {
    Arena* result = push_string_begin();
    call_macro(sym, argc, argv, result);
    expansion_bytes = result->object_size();
    const char* expansion = push_string_end();
    if (traced) trace_call_end(sym->name, id, argc, expansion);
  }

  location_file = reached_file;
  location_line = reached_line;
  expansion_level--;
  sym->pending--;
  if (sym->deleted()) release_symbol(sym);

  arena->release(mark);
  if (borrowed) spares_in_use--;
  argv_arena.truncate_object(argv_start);

  if (rescan_here) finish_plain_call(call_file, call_line);
}

// Every macro call the engine makes, counted here when --call-stats is on.
inline void expand_macro(Symbol* sym, Arena* target, bool plain_rescan) {
  if (!call_stats_on) [[likely]] {
    make_call(sym, target, plain_rescan);
    return;
  }
  call_stats_begin(sym->name, static_cast<size_t>(sym->name_len), expansion_level + 1);
  make_call(sym, target, plain_rescan);
  call_stats_end(expansion_bytes);
}

// Most top-level text is plain: bytes that begin no word, quote or comment,
// and words that name no macro.  It goes from the top input block to the
// output in one piece, where the token loop would read, copy and emit it a
// token at a time; the exhausted expansions on the way are dropped, and
// the calls met on the way are made from here.  Only for text without sync
// lines, which need the line of every token.  Words under a word
// expression have a scan of their own, chosen once for the whole copy.
template <bool by_expression>
void copy_plain_text() {
  for (;;) {
    const char *begin, *end;
    if (!input_block_span(&begin, &end)) {
      if (input_drop_finished_string()) continue;
      return;
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(begin);
    const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
    size_t newlines = 0;
    Symbol* macro;
    size_t len = 0;
    const unsigned char* p = by_expression
                                 ? scan_plain_expression(b, e, true, &newlines, &macro, &len)
                                 : scan_plain(b, e, true, &newlines, &macro, &len);
    size_t n = static_cast<size_t>(p - b);
    emit_plain_run(begin, n);
    if (!macro) {
      input_consume_block(n, newlines);
      if (p != e) return;
      continue;
    }
    // The name is consumed with the run before it, as the tokenizer would
    // read it: the line count comes out the same, for one update of it.
    input_consume_block(n + len, newlines);
    if (!macro->needs_open_paren() || peek_token_kind() == TOKEN_OPEN)
      expand_macro(macro, nullptr, true);
    else
      emit_text(nullptr, reinterpret_cast<const char*>(p), len, location_line);
  }
}

[[gnu::noinline]] void copy_plain_expression_text() { copy_plain_text<true>(); }

}  // namespace

void expand_all_input() {
  TokenData td;
  int line;
  TokenKind kind;
  for (;;) {
    if (!synclines_on()) {
      if (expression_words)
        copy_plain_expression_text();
      else
        copy_plain_text<false>();
    }
    kind = read_token(&td, &line);
    if (kind == TOKEN_END) break;
    expand_token(nullptr, kind, &td, line);
  }
  argument_arena.release_all();
  argv_arena.release_all();
  rescan_arena.release_all();
  for (Arena* a : spare_arenas) delete a;
  spare_arenas.clear();
  spares_in_use = 0;
}

namespace {

// Text of a token that is not a call: into the argument being collected,
// or to the current output (emit_text does the same for an arena; appending
// here saves a call per argument token).
inline void copy_text(Arena* target, const char* text, size_t len, int line) {
  if (target)
    target->grow(text, len);
  else
    emit_text(nullptr, text, len, line);
}

}  // namespace

void expand_token(Arena* target, TokenKind kind, TokenData* td, int line) {
  switch (kind) {
    case TOKEN_END:
    case TOKEN_BUILTIN:
      return;

    case TOKEN_STRING:
    case TOKEN_OPEN:
    case TOKEN_COMMA:
    case TOKEN_CLOSE:
    case TOKEN_SIMPLE:
      copy_text(target, td->text, text_len_to_nul(td->text, td->len), line);
      return;

    case TOKEN_WORD: {
      Symbol* sym = symbol_lookup(td->text, td->len, SYMBOL_FIND);
      if (sym && sym->value.type != TD_VOID &&
          !(sym->needs_open_paren() && peek_token_kind() != TOKEN_OPEN)) {
        expand_macro(sym, target, false);
        return;
      }
      if (td->full_text && td->full_text != td->text)
        copy_text(target, td->full_text, strlen(td->full_text), line);
      else
        copy_text(target, td->text, text_len_to_nul(td->text, td->len), line);
      return;
    }

    default:
      internal_error("bad token type in expand_token ()");
  }
}

void call_macro(Symbol* sym, int argc, TokenData** argv, Arena* result) {
  switch (sym->value.type) {
    case TD_TEXT:
      substitute_body(result, sym, argc, argv);
      return;
    case TD_BUILTIN:
      sym->value.handler(result, argc, argv);
      return;
    default:
      internal_error("bad symbol type in call_macro ()");
  }
}

namespace {

// Appends to an arena's open object through a local cursor, so that the
// stores of the copied bytes do not make the compiler reload the arena's
// own pointers after each one.  sync() hands the bytes over before anything
// else touches the arena.
class ShortWriter {
 public:
  explicit ShortWriter(Arena* arena) : arena_(arena) { reload(0); }
  void put(const char* text, size_t len) {
    if (static_cast<size_t>(limit_ - next_) < len) {
      sync();
      reload(len);
    }
    if (len <= 16)
      copy_short(next_, text, len);
    else
      memcpy(next_, text, len);
    next_ += len;
  }
  void put_byte(char c) {
    if (next_ == limit_) {
      sync();
      reload(1);
    }
    *next_++ = c;
  }
  Arena* sync() {
    arena_->commit(static_cast<size_t>(next_ - start_));
    start_ = next_;
    return arena_;
  }
  void reload(size_t len) {
    start_ = next_ = arena_->reserve(len);
    limit_ = next_ + arena_->room();
  }

 private:
  Arena* arena_;
  char* start_;
  char* next_;
  char* limit_;
};

}  // namespace

void substitute_body(Arena* result, Symbol* sym, int argc, TokenData** argv) {
  const char* p = sym->value.text;
  const char* end = p + sym->value.len;
  // A stored body keeps a NUL after its text, which ends the scan for "$"
  // without a bounds test per byte.
  const bool terminated = *end == '\0';
  ShortWriter out(result);

  for (;;) {
    // "$" is only looked for up to the first NUL byte; the rest is copied.
    const char* q = p;
    if (terminated) {
      while (*q != '$' && *q != '\0') q++;
    } else {
      while (q < end && *q != '$' && *q != '\0') q++;
    }
    if (q == end || *q == '\0') break;
    out.put(p, static_cast<size_t>(q - p));
    p = q + 1;
    unsigned char c = p < end ? static_cast<unsigned char>(*p) : 0;
    if (c >= '0' && c <= '9') {
      long long n;
      if (settings.traditional || p + 1 == end || p[1] < '0' || p[1] > '9') {
        n = c - '0';
        p++;
      } else {
        // Saturate: any number beyond the arguments selects nothing.
        n = 0;
        for (; p < end && *p >= '0' && *p <= '9'; p++)
          if (n <= INT_MAX) n = n * 10 + (*p - '0');
      }
      if (n < argc && argv[n]->type == TD_TEXT)
        out.put(argv[n]->text, static_cast<size_t>(argv[n]->len));
    } else if (c == '#') {
      int_to_text(out.sync(), argc - 1, 10);
      out.reload(0);
      p++;
    } else if (c == '*' || c == '@') {
      join_args(out.sync(), argc, argv, ',', c == '@');
      out.reload(0);
      p++;
    } else {
      out.put_byte('$');
    }
  }
  out.put(p, static_cast<size_t>(end - p));
  out.sync();
}
