#include "expansion.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "arena.h"
#include "call_stats.h"
#include "diagnostics.h"
#include "input.h"
#include "output.h"
#include "scanner.h"
#include "settings.h"
#include "text_helpers.h"
#include "tracing.h"

namespace {

// Where one call's arguments are collected: an arena, with the mark it goes
// back to when the call ends, and the call's stretch of the argument vector.
struct ArgumentSpace {
  Arena* arena;
  void* mark;
  size_t argv_start;
  bool borrowed;
};

// What the bulk part of collecting an argument stopped at, when not at the
// argument's end: a call (the name consumed), or the end of the top block.
struct ArgumentStop {
  Symbol* macro;
  const char* name;
  size_t name_len;
  bool block_end;
};

// The engine's state.
struct Engine {
  // Calls in progress, and the number of the last call begun.
  int level = 0;
  int last_call_id = 0;

  // See expansion_init.
  bool bulk_paths = true;

  // The expansion of a text macro called from the bulk copy of top-level
  // text, built here instead of on the input stack (see
  // copy_aside_expansion), and that of a call in an argument whose own
  // arguments may lie in that argument's arena (copy_aside_into_argument).
  Arena rescan_arena;
  // The arguments of a call taken in place, copied (see run_in_place).
  Arena copy_arena;

  // Argument texts and their token data.  A call releases it back to the
  // mark it took at its start, so the arena's memory is reused call after
  // call.
  Arena argument_arena;
  // The pointer arrays of all calls in progress, as one growing object:
  // each call appends its pointers after those of the call whose argument
  // it is being collected for, and truncates them away when it ends.
  Arena argv_arena;

  // A call that begins in the middle of an enclosing call's argument cannot
  // use that arena (the argument is an open object there), so it borrows an
  // arena of its own.  They are kept for reuse: the chunk holding a call's
  // first object survives the release, so steady nesting costs no
  // allocation.
  std::vector<Arena*> spare_arenas;
  size_t spares_in_use = 0;

  // An argument's length is an int: a longer argument is cut to INT_MAX
  // bytes and counted here, so that its call can warn once the call's
  // location is current (warn_cut_arguments).
  int cut_arguments = 0;

  // A call at the start of the text just pushed back, found by the scan of
  // an expansion set aside (see expand_call_in_text).
  struct {
    Symbol* macro;
    const char* at;
    size_t name_len;
  } found_call = {nullptr, nullptr, 0};

  // The argument space of a call that run_whole_call could not finish,
  // and whether its next argument was begun (begin_argument_at_call).
  ArgumentSpace opened;
  bool opened_resumed = false;
  // The argument begun by begin_argument_at_call: where it began, the
  // parentheses open in it, and the call to make.
  Location resumed_at;
  int resumed_depth = 0;
  ArgumentStop resumed_call;
};
Engine E;

// An expansion set aside that is larger than this gives its memory back
// after the copy.
constexpr size_t kKeptRescanSize = 64 * 1024;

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
  if (input_block_span(&b, &e) && *b == '(' && scan_syntax.byte_class[static_cast<unsigned char>('(')] == BYTE_OPEN) {
    input_consume_block(1, 0);
    return true;
  }
  return take_open_paren_token();
}

// The most arguments taken in place (see take_arguments_in_place).
constexpr int kInPlaceArguments = 9;


// The bulk part of collecting an argument: takes leading blanks (while
// *leading), plain text, nested parentheses, quoted strings (their text)
// and words that name no macro straight from the top input block into
// arena, and the comma or closing parenthesis that ends the argument.
// ARG_GOES_ON: *stop tells what comes next, the rest is for the token loop.
[[gnu::always_inline]] inline ArgumentScan scan_argument(Arena* arena, bool* leading, int* depth,
                                                         ArgumentStop* stop) {
  stop->macro = nullptr;
  stop->block_end = false;
  const char *begin, *end;
  if (!input_block_span(&begin, &end)) return ARG_GOES_ON;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  const unsigned char* p = b;
  size_t newlines = 0;
  ArgumentScan result = ARG_GOES_ON;
  if (*leading) {
    p = scan_blanks(p, &newlines);
    if (p != e) *leading = false;
  }
  while (!*leading) {
    const unsigned char* text = p;
    p = scan_argument_text(p, e, depth, &newlines, &result, &stop->macro, &stop->name_len);
    append_short(arena, reinterpret_cast<const char*>(text), static_cast<size_t>(p - text));
    if (result != ARG_GOES_ON || stop->macro || *p != scan_syntax.quote_open) break;
    const unsigned char* after = scan_quoted_string(p, e, &newlines);
    if (!after) break;
    append_short(arena, reinterpret_cast<const char*>(p + 1), static_cast<size_t>(after - p - 2));
    p = after;
  }
  if (result != ARG_GOES_ON) {
    p++;
  } else if (stop->macro) {
    // The name is consumed with the run before it, as the tokenizer would
    // read it.
    stop->name = reinterpret_cast<const char*>(p);
    p += stop->name_len;
  } else {
    stop->block_end = p == e;
  }
  input_consume_block(static_cast<size_t>(p - b), newlines);
  return result;
}

// Where the scan of an argument that is not taken whole stopped at a call:
// the argument begins at `begin` (its blanks included), its text at `text`,
// and the name of macro at `name`, after `newlines` newlines from begin.
struct CallInArgument {
  Symbol* macro;  // null: the scan stopped at something else
  const unsigned char* begin;
  const unsigned char* text;
  const unsigned char* name;
  size_t name_len;
  size_t newlines;
  int depth;  // of the parentheses open at the name
};

// An argument that the bulk scan takes whole, from p on in bytes up to e,
// up to the comma or closing parenthesis that ends it: *text and *len
// delimit it (leading blanks dropped), *end is that comma or parenthesis,
// and its newlines are added to *newlines.  It is plain text, or a quoted
// string alone, whose text it is.  ARG_GOES_ON: it is not, and nothing is
// set but *call, which tells whether the scan stopped at a call.  The
// bytes are those of input_block_span, whose newlines may be left out of
// the count where they count no lines (input_counts_lines).
[[gnu::always_inline]] inline ArgumentScan scan_whole_argument(const unsigned char* p,
                                                               const unsigned char* e,
                                                               const char** text, size_t* len,
                                                               const unsigned char** end,
                                                               size_t* newlines,
                                                               CallInArgument* call) {
  call->macro = nullptr;
  size_t nl = 0;
  const unsigned char* start = scan_blanks(p, &nl);
  ArgumentScan result = ARG_GOES_ON;
  const unsigned char* q;
  if (*start == scan_syntax.quote_open) {
    // The newlines of a quoted string only count in a file.
    q = scan_quoted_string(start, e, input_counts_lines() ? &nl : nullptr);
    if (!q || q == e) return ARG_GOES_ON;
    ByteClass k = scan_syntax.byte_class[*q];
    if (k == BYTE_COMMA) result = ARG_COMMA;
    if (k == BYTE_CLOSE) result = ARG_CLOSE;
    if (result == ARG_GOES_ON) return ARG_GOES_ON;
    start++;
    *len = static_cast<size_t>(q - 1 - start);
  } else {
    int depth = 0;
    Symbol* macro;
    size_t macro_len;
    q = scan_argument_text(start, e, &depth, &nl, &result, &macro, &macro_len);
    if (result == ARG_GOES_ON) {
      if (macro) *call = {macro, p, start, q, macro_len, nl, depth};
      return ARG_GOES_ON;
    }
    *len = static_cast<size_t>(q - start);
  }
  *text = reinterpret_cast<const char*>(start);
  *end = q;
  *newlines += nl;
  return result;
}

inline int clamp_length(size_t len) {
  if (len <= static_cast<size_t>(INT_MAX)) return static_cast<int>(len);
  E.cut_arguments++;
  return INT_MAX;
}

[[gnu::noinline, gnu::cold]] void report_cut_arguments(const Symbol* sym, int before) {
  for (; E.cut_arguments > before; E.cut_arguments--)
    report_warning("truncating macro `%s' argument to INT_MAX bytes", sym->name);
}

// Warns for each argument cut since the count was `before`; nested calls
// have warned for theirs already.
inline void warn_cut_arguments(const Symbol* sym, int before) {
  if (__builtin_expect(E.cut_arguments != before, 0)) report_cut_arguments(sym, before);
}

// ---- Collecting arguments ------------------------------------------------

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
  E.argv_arena.grow(&arg, sizeof arg);
}

void expand_macro(Symbol* sym, Arena* target);

// A call met by the bulk scan of an argument being collected into arena,
// its name consumed; a name that needs an argument list and has none is
// text, as in expand_token.
[[gnu::noinline]] void call_in_argument(Arena* arena, const ArgumentStop& stop) {
  if (!stop.macro->needs_open_paren() || peek_token_kind() == TOKEN_OPEN)
    expand_macro(stop.macro, arena);
  else
    arena->grow(stop.name, stop.name_len);
}

// Collects one argument of a call of sym into arena and appends a pointer to
// its token data to the argument vector: runs of plain text in bulk, the
// rest a token at a time, with the calls in it expanded.  Returns true when
// the argument list goes on (the argument ended with a comma).
// When `resumed`, the argument was begun by begin_argument_at_call, up to
// the call in it, which is made first.
[[gnu::always_inline]] inline bool collect_argument(Arena* arena, Symbol* sym, bool resumed) {
  const char* start_file = location_file;
  int start_line = location_line;

  // The argument is void until text or a builtin token arrives; the bytes
  // appended so far are the open object of the arena.
  TokenDataType type = TD_VOID;
  BuiltinHandler handler = nullptr;
  int depth = 0;
  bool more;
  bool leading = true;  // blanks before the text are dropped

  if (resumed) {
    start_file = E.resumed_at.file;
    start_line = E.resumed_at.line;
    depth = E.resumed_depth;
    leading = false;
    // call_in_argument reads the stop before it makes a call, which may
    // set E.resumed_call anew.
    call_in_argument(arena, E.resumed_call);
  }
  for (;;) {
    if (E.bulk_paths) {
      ArgumentStop stop;
      if (ArgumentScan scan = scan_argument(arena, &leading, &depth, &stop)) {
        more = scan == ARG_COMMA;
        goto finished;
      }
      if (stop.macro) {
        call_in_argument(arena, stop);
        continue;
      }
      if (stop.block_end && input_drop_finished_string()) continue;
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
        internal_error("bad token type in collect_argument ()");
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


// The space for the arguments of a call of sym, holding element 0, a copy
// of the name: the record may lose its name while the call runs (undefine
// during argument collection).  `target` is the arena of the argument being
// collected when the call appears inside one, else null.
ArgumentSpace open_arguments(Arena* target, const Symbol* sym) {
  // An enclosing argument that has not received any byte yet leaves its
  // arena's top free for us to use; otherwise (the argument is an open
  // object there) the call borrows an arena of its own.  Borrowed arenas are
  // kept for reuse: the chunk holding a call's first object survives the
  // release, so steady nesting costs no allocation.
  ArgumentSpace space{target ? target : &E.argument_arena, nullptr, 0, false};
  if (space.arena->object_size() > 0) {
    if (E.spares_in_use == E.spare_arenas.size()) E.spare_arenas.push_back(new Arena());
    space.arena = E.spare_arenas[E.spares_in_use++];
    space.borrowed = true;
  }
  space.mark = space.arena->alloc(sizeof(TokenData) + sym->name_len + 1);
  TokenData* name = new (space.mark) TokenData();
  char* name_text = static_cast<char*>(space.mark) + sizeof(TokenData);
  size_t name_size = static_cast<size_t>(sym->name_len) + 1;
  if (name_size <= 16)
    copy_short(name_text, sym->name, name_size);
  else
    memcpy(name_text, sym->name, name_size);
  name->type = TD_TEXT;
  name->text = name->full_text = name_text;
  name->len = sym->name_len;
  space.argv_start = E.argv_arena.object_size();
  E.argv_arena.grow(&name, sizeof name);
  return space;
}

inline int argument_count(const ArgumentSpace& space) {
  return static_cast<int>((E.argv_arena.object_size() - space.argv_start) / sizeof(TokenData*));
}

inline TokenData** argument_vector(const ArgumentSpace& space) {
  return reinterpret_cast<TokenData**>(E.argv_arena.object_base() + space.argv_start);
}

void close_arguments(const ArgumentSpace& space) {
  space.arena->release(space.mark);
  if (space.borrowed) E.spares_in_use--;
  E.argv_arena.truncate_object(space.argv_start);
}

// The arguments of a call met in plain text, taken in place: each one the
// bulk scan takes whole, up to its comma or closing parenthesis, is a span
// of the input block.  Nothing runs while they are taken, so the block stays
// as it is until the body has been substituted from them.
struct Span {
  const char* text;
  size_t len;
};
struct InPlaceArguments {
  bool paren;  // there is an argument list
  int count;
  Span span[kInPlaceArguments];
  CallInArgument call;  // where the argument after them stopped
};

// Takes the arguments in place, up to the first that needs the token loop,
// in one scan of the top block; they are consumed with their ends.  True
// when the list was taken whole (or there is none).
[[gnu::always_inline]] inline bool take_arguments_in_place(InPlaceArguments* in_place) {
  const char *begin, *end;
  const unsigned char* p;
  if (input_block_span(&begin, &end) && *begin == '(' &&
      scan_syntax.byte_class[static_cast<unsigned char>('(')] == BYTE_OPEN) {
    p = reinterpret_cast<const unsigned char*>(begin) + 1;
  } else {
    in_place->count = 0;
    in_place->call.macro = nullptr;
    if (!(in_place->paren = take_open_paren_token())) return true;
    if (!input_block_span(&begin, &end)) return false;
    p = reinterpret_cast<const unsigned char*>(begin);
  }
  in_place->paren = true;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  size_t newlines = 0;
  bool closed = false;
  int count = 0;
  in_place->call.macro = nullptr;
  while (count < kInPlaceArguments) {
    Span* span = &in_place->span[count];
    const unsigned char* stop;
    ArgumentScan scan =
        scan_whole_argument(p, e, &span->text, &span->len, &stop, &newlines, &in_place->call);
    if (scan == ARG_GOES_ON) break;
    count++;
    p = stop + 1;
    if (scan == ARG_CLOSE) {
      closed = true;
      break;
    }
  }
  in_place->count = count;
  if (p != b) input_consume_block(static_cast<size_t>(p - b), newlines);
  return closed;
}

// Stores the arguments taken in place as the first of space.
inline void store_taken_arguments(ArgumentSpace* space, const InPlaceArguments& taken) {
  for (int i = 0; i < taken.count; i++) {
    append_short(space->arena, taken.span[i].text, taken.span[i].len);
    store_argument(space->arena, TD_TEXT, nullptr);
  }
}

// Begins the next argument of a call from where the scan of the arguments
// taken in place stopped at a call in it: the text before the call goes
// into arena and the name is consumed, as collect_argument would have
// done; collect_argument(..., true) goes on from there.
inline void begin_argument_at_call(Arena* arena, const CallInArgument& call) {
  E.resumed_at = Location{location_file, location_line};
  E.resumed_depth = call.depth;
  E.resumed_call = {call.macro, reinterpret_cast<const char*>(call.name), call.name_len, false};
  input_consume_block(static_cast<size_t>(call.name + call.name_len - call.begin), call.newlines);
  append_short(arena, reinterpret_cast<const char*>(call.text),
               static_cast<size_t>(call.name - call.text));
}

// Collects the arguments of a call of sym into space from the next one on,
// up to the closing parenthesis; the first was begun by
// begin_argument_at_call when `resumed`.
[[gnu::always_inline]] inline void collect_remaining_arguments(ArgumentSpace* space, Symbol* sym,
                                                               bool resumed) {
  while (collect_argument(space->arena, sym, resumed)) resumed = false;
}

// ---- Running a call ------------------------------------------------------

// One call in progress, from its name to the end of its expansion: counted
// in the nesting level and on its record (which outlives an undefine while
// the call runs), with where it began, which is where its expansion is read
// from and what its messages name.
struct CallScope {
  Symbol* sym;
  Location at;
  int id;
  int cuts_before;  // E.cut_arguments when it began (warn_cut_arguments)
  bool traced;
  // The argument being collected that the expansion goes into (see
  // rescan_in_argument); kept here, where the nested calls' frames need no
  // room of their own for it.
  Arena* into_argument;
};

inline bool is_traced(const Symbol* sym) {
  return (debug_flags & DEBUG_TRACE_ALL) || sym->traced();
}

[[gnu::always_inline]] inline CallScope enter_call(Symbol* sym, bool traced) {
  if (call_stats_on) [[unlikely]]
    call_stats_begin(sym->name, static_cast<size_t>(sym->name_len), E.level + 1);
  sym->pending++;
  E.level++;
  if (settings.nesting_limit > 0 && E.level > settings.nesting_limit)
    diag_fatal(0, "recursion limit of %d exceeded, use -L<N> to change it",
               settings.nesting_limit);
  CallScope call{sym, Location{location_file, location_line}, ++E.last_call_id, E.cut_arguments,
                 traced, nullptr};
  if (call.traced && (debug_flags & DEBUG_CALL)) trace_call_start(sym->name, call.id);
  return call;
}

// The call has produced its expansion, expansion_bytes long.
inline void leave_call(const CallScope& call, size_t expansion_bytes) {
  E.level--;
  call.sym->pending--;
  if (call.sym->deleted()) release_symbol(call.sym);
  if (call_stats_on) [[unlikely]]
    call_stats_end(expansion_bytes);
}

// call_macro, inline for the engine's own calls.
[[gnu::always_inline]] inline void run_definition(Symbol* sym, int argc, TokenData** argv,
                                                  Arena* result) {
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

// Runs the call's definition on its arguments: appended to `aside`, which
// the caller rescans (copy_aside_expansion, rescan_in_argument), or pushed
// back as the input to read next.  The record's definition cannot change
// while the call runs: a new one goes to a fresh record.  Returns the
// length of the expansion.
[[gnu::always_inline]] inline size_t run_expansion(const CallScope& call, int argc,
                                                   TokenData** argv, Arena* aside,
                                                   bool keep_input = false) {
  Location reached = input_move_location(call.at);
  warn_cut_arguments(call.sym, call.cuts_before);
  if (call.traced) trace_pre(call.sym->name, call.id, argc, argv);
  size_t bytes;
  if (aside) {
    size_t before = aside->object_size();
    run_definition(call.sym, argc, argv, aside);
    bytes = aside->object_size() - before;
  } else {
    Arena* result = keep_input ? push_string_begin_keeping_input() : push_string_begin();
    run_definition(call.sym, argc, argv, result);
    bytes = result->object_size();
    const char* expansion = push_string_end();
    if (call.traced) trace_call_end(call.sym->name, call.id, argc, expansion);
    // A pushed expansion's location, the call's, is current now.
    if (expansion) return bytes;
  }
  input_move_location(reached);
  return bytes;
}

// Copies text, n bytes, and a NUL to d; returns the byte after the NUL.
inline char* copy_with_nul(char* d, const char* text, size_t n) {
  if (n <= 16)
    copy_short(d, text, n);
  else
    memcpy(d, text, n);
  d[n] = '\0';
  return d + n + 1;
}

// How run_in_place hands the arguments taken in place to the definition.
enum InPlaceUse {
  // Read where they lie, by their lengths: a text macro whose expansion is
  // set aside, which leaves the block they lie in alone.
  READ_WHERE_THEY_LIE,
  // Ended by NULs written over the bytes that end them (a closing quote,
  // comma or parenthesis, read already), for a builtin that reads no input
  // (the bytes stay put); its expansion, when pushed back, keeps the block
  // they lie in.
  ENDED_WHERE_THEY_LIE,
  // Copied with their NULs, and the name, into the copy arena, which the
  // next call finds empty again (nothing runs in between but the
  // definition, which makes no call): any other definition, whose pushed
  // expansion may drop the block they lie in or which may read on in it.
  COPIED,
};

// run_expansion on arguments taken in place, with records made for them
// here rather than in the argument arena.
[[gnu::noinline]] size_t run_in_place(const CallScope& call, const InPlaceArguments& in_place,
                                      Arena* aside, InPlaceUse use) {
  alignas(TokenData) unsigned char storage[(kInPlaceArguments + 1) * sizeof(TokenData)];
  TokenData* data = reinterpret_cast<TokenData*>(storage);
  TokenData* argv[kInPlaceArguments + 1];
  const Symbol* sym = call.sym;
  const int count = in_place.count;
  if (use != COPIED) {
    argv[0] = new (data) TokenData{TD_TEXT, sym->name_len, sym->name, sym->name, nullptr};
    for (int i = 0; i < count; i++) {
      const Span& span = in_place.span[i];
      if (use == ENDED_WHERE_THEY_LIE) const_cast<char*>(span.text)[span.len] = '\0';
      argv[i + 1] = new (data + i + 1)
          TokenData{TD_TEXT, clamp_length(span.len), span.text, span.text, nullptr};
    }
    return run_expansion(call, count + 1, argv, aside, use == ENDED_WHERE_THEY_LIE);
  }
  size_t total = static_cast<size_t>(sym->name_len) + 1;
  for (int i = 0; i < count; i++) total += in_place.span[i].len + 1;
  char* d = E.copy_arena.reserve(total);
  E.copy_arena.commit(total);
  argv[0] = new (data) TokenData{TD_TEXT, sym->name_len, d, d, nullptr};
  d = copy_with_nul(d, sym->name, static_cast<size_t>(sym->name_len));
  for (int i = 0; i < count; i++) {
    const Span& span = in_place.span[i];
    argv[i + 1] = new (data + i + 1) TokenData{TD_TEXT, clamp_length(span.len), d, d, nullptr};
    d = copy_with_nul(d, span.text, span.len);
  }
  size_t bytes = run_expansion(call, count + 1, argv, aside);
  if (E.copy_arena.object_size() > kKeptRescanSize)
    E.copy_arena.release_all();
  else
    E.copy_arena.truncate_object(0);
  return bytes;
}

// The expansion set aside in the rescan arena, that of an untraced text
// macro met in plain text, is rescanned as pushed text would be.  Most
// expansions are plain text all through, and reading them back would copy
// them to the output unchanged: they go there at once, without the push
// and the drop of a string block.  What the scan cannot take (a call, a
// quote or comment, a word that may go on after the expansion) is pushed
// from there on, at the call's location, as the block of the whole
// expansion would have been.
void copy_aside_expansion(const CallScope& call) {
  size_t n = E.rescan_arena.object_size();
  if (n == 0) return;
  E.rescan_arena.grow_byte('\0');  // the stop byte of the scan
  const unsigned char* b = reinterpret_cast<const unsigned char*>(E.rescan_arena.object_base());
  const unsigned char* e = b + n;
  size_t newlines = 0;  // the line count of a string block stays put
  Symbol* macro;
  size_t macro_len;
  const unsigned char* p = scan_plain(b, e, true, &newlines, &macro, &macro_len);
  emit_plain_run(reinterpret_cast<const char*>(b), static_cast<size_t>(p - b));
  if (p != e) {
    input_move_location(call.at);
    Arena* rest = push_string_begin();
    rest->grow(p, static_cast<size_t>(e - p));
    const char* pushed = push_string_end();
    // The rest begins with the call the scan found: copy_plain_text, which
    // reads it next, makes it without finding it again.
    if (macro) E.found_call = {macro, pushed, macro_len};
  }
  // A large expansion gives its memory back at once, as its pushed block
  // would have when dropped.
  if (n > kKeptRescanSize)
    E.rescan_arena.release_all();
  else
    E.rescan_arena.truncate_object(0);
}

// The expansion of an untraced call in the argument being collected into
// `target`, of a text macro or of a builtin whose expansion is all it
// makes, made at the end of the argument from byte `start` on, is
// rescanned as pushed text would be: as far as it is plain text it stays
// where it is, and the rest (a call, a quote or comment, a parenthesis or
// comma, a word that may go on) is pushed back at the call's location.
// Kept out of line: it would enlarge the frames of the calls, which every
// level of nested calls keeps.
[[gnu::noinline]] void rescan_in_argument(const CallScope& call, Arena* target, size_t start) {
  size_t end = target->object_size();
  if (end == start) return;
  // The stop byte of the scan, and the bytes it may read after it, outside
  // the argument.
  target->reserve(1 + kReadableTail)[0] = '\0';
  const unsigned char* base = reinterpret_cast<const unsigned char*>(target->object_base());
  const unsigned char* e = base + end;
  size_t newlines = 0;
  Symbol* macro;
  size_t macro_len;
  const unsigned char* p = scan_plain(base + start, e, false, &newlines, &macro, &macro_len);
  if (p == e) return;
  input_move_location(call.at);
  Arena* rest = push_string_begin();
  rest->grow(p, static_cast<size_t>(e - p));
  push_string_end();
  target->truncate_object(static_cast<size_t>(p - base));
}

// An expansion set aside in the rescan arena for the argument being
// collected, when the call's arguments may lie at the top of that
// argument's arena: it goes into the argument once they are released.
[[gnu::noinline]] void copy_aside_into_argument(const CallScope& call) {
  Arena* target = call.into_argument;
  size_t start = target->object_size();
  size_t n = E.rescan_arena.object_size();
  target->grow(E.rescan_arena.object_base(), n);
  if (n > kKeptRescanSize)
    E.rescan_arena.release_all();
  else
    E.rescan_arena.truncate_object(0);
  rescan_in_argument(call, target, start);
}

// A call met by the token loop whose arguments the bulk scan takes whole
// (or that has none) runs on records of its own, without an argument space,
// and ends here: true.  Otherwise E.opened holds the call's argument space,
// opened with the arguments taken so far, and the list goes on.  (The
// space is handed over in the engine's state rather than through the frame
// of the caller, which every level of nested calls keeps.)
[[gnu::noinline]] bool run_whole_call(const CallScope& call, Arena* target) {
  InPlaceArguments in_place;
  if (take_arguments_in_place(&in_place)) {
    InPlaceUse use = call.sym->value.type == TD_TEXT ? COPIED
                     : call.sym->text_result()        ? ENDED_WHERE_THEY_LIE
                                                      : COPIED;
    if (call.into_argument) {
      // Nothing lies in the argument's arena but the argument: the
      // expansion is made at its end.
      if (call.sym->value.type == TD_TEXT) use = READ_WHERE_THEY_LIE;
      size_t start = call.into_argument->object_size();
      leave_call(call, run_in_place(call, in_place, call.into_argument, use));
      rescan_in_argument(call, call.into_argument, start);
    } else {
      leave_call(call, run_in_place(call, in_place, nullptr, use));
    }
    return true;
  }
  E.opened = open_arguments(target, call.sym);
  store_taken_arguments(&E.opened, in_place);
  E.opened_resumed = in_place.call.macro != nullptr;
  if (E.opened_resumed) begin_argument_at_call(E.opened.arena, in_place.call);
  return false;
}

// A call met by the token loop, in the argument being collected into
// `target`, or at top level when target is null.
[[gnu::noinline]] void expand_macro(Symbol* sym, Arena* target) {
  CallScope call = enter_call(sym, is_traced(sym));
  ArgumentSpace arguments;
  bool list;
  bool resumed = false;
  if (E.bulk_paths) {
    if (target && !call.traced && (sym->value.type == TD_TEXT || sym->text_result()))
      call.into_argument = target;
    if (run_whole_call(call, target)) return;
    arguments = E.opened;
    resumed = E.opened_resumed;
    list = true;
  } else {
    arguments = open_arguments(target, sym);
    list = take_open_paren();
  }
  if (list) collect_remaining_arguments(&arguments, sym, resumed);
  size_t bytes = run_expansion(call, argument_count(arguments), argument_vector(arguments),
                               call.into_argument ? &E.rescan_arena : nullptr);
  close_arguments(arguments);
  leave_call(call, bytes);
  if (call.into_argument) copy_aside_into_argument(call);
}

// A call met by copy_plain_text.  An untraced text macro has its arguments
// taken in place as far as they go and its expansion set aside, to be
// copied straight on to the output where it is plain text.  When the
// expansion pushed back begins with a call, E.found_call names it.
[[gnu::noinline]] void expand_call_in_text(Symbol* sym) {
  if (is_traced(sym) || sym->value.type != TD_TEXT) {
    expand_macro(sym, nullptr);
    return;
  }
  CallScope call = enter_call(sym, false);
  InPlaceArguments in_place;
  size_t bytes;
  if (take_arguments_in_place(&in_place)) {
    bytes = run_in_place(call, in_place, &E.rescan_arena, READ_WHERE_THEY_LIE);
  } else {
    ArgumentSpace arguments = open_arguments(nullptr, sym);
    store_taken_arguments(&arguments, in_place);
    bool resumed = in_place.call.macro != nullptr;
    if (resumed) begin_argument_at_call(arguments.arena, in_place.call);
    collect_remaining_arguments(&arguments, sym, resumed);
    bytes = run_expansion(call, argument_count(arguments), argument_vector(arguments),
                          &E.rescan_arena);
    close_arguments(arguments);
  }
  leave_call(call, bytes);
  copy_aside_expansion(call);
}

// Most top-level text is plain: bytes that begin no word, quote or comment,
// and words that name no macro.  It goes from the top input block to the
// output in one piece, where the token loop would read, copy and emit it a
// token at a time; the exhausted expansions on the way are dropped, and
// the calls met on the way are made from here.  Only for text without sync
// lines, which need the line of every token.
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
    const unsigned char* p = scan_plain(b, e, true, &newlines, &macro, &len);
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
    const char* name = reinterpret_cast<const char*>(p);
    for (;;) {
      if (macro->needs_open_paren() && peek_token_kind() != TOKEN_OPEN) {
        emit_text(nullptr, name, len, location_line);
        break;
      }
      expand_call_in_text(macro);
      // An expansion pushed back that begins with a call found on the way
      // goes on with that call: nothing has run since it was found.  (Only
      // this call sets it, and it is null again when taken.)
      if (!E.found_call.macro) break;
      macro = E.found_call.macro;
      E.found_call.macro = nullptr;
      name = E.found_call.at;
      len = E.found_call.name_len;
      input_consume_block(len, 0);
    }
  }
}

}  // namespace

int expansion_level() { return E.level; }

void expansion_init() { E.bulk_paths = bulk_scans_on(); }

namespace {

// Gives back the memory of every arena of the engine; nothing may be in
// use.
void release_arenas() {
  E.argument_arena.release_all();
  E.argv_arena.release_all();
  E.rescan_arena.release_all();
  E.copy_arena.release_all();
  for (Arena* a : E.spare_arenas) delete a;
  E.spare_arenas = std::vector<Arena*>();
  E.spares_in_use = 0;
}

}  // namespace

void expand_all_input() {
  TokenData td;
  int line;
  TokenKind kind;
  for (;;) {
    if (E.bulk_paths && !synclines_on()) copy_plain_text();
    kind = read_token(&td, &line);
    if (kind == TOKEN_END) break;
    expand_token(nullptr, kind, &td, line);
  }
  release_arenas();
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
        expand_macro(sym, target);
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
  run_definition(sym, argc, argv, result);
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

namespace {

// What a body is made of: runs of its own bytes and references to the
// arguments ($1, $#, $* and $@), in order.
enum PieceKind : unsigned char { PIECE_TEXT, PIECE_ARGUMENT, PIECE_COUNT, PIECE_JOIN };
struct BodyPiece {
  PieceKind kind;
  bool quoted;     // PIECE_JOIN: $@
  uint32_t start;  // PIECE_TEXT: where the bytes begin in the body
  uint32_t value;  // PIECE_TEXT: how many; PIECE_ARGUMENT: the argument's number
};

// Reads a body into its pieces, handing each to sink in order: the one
// reading of "$" that substitution has.
template <typename Sink>
[[gnu::always_inline]] inline void walk_body(const char* body, size_t size, Sink* sink) {
  const char* p = body;
  const char* end = body + size;
  // A stored body keeps a NUL after its text, which ends the scan for "$"
  // without a bounds test per byte; a longer body is searched a word at a
  // time.
  const bool short_body = *end == '\0' && size < 32;
  for (;;) {
    // "$" is only looked for up to the first NUL byte; the rest is copied.
    const char* q = p;
    if (short_body) {
      while (*q != '$' && *q != '\0') q++;
    } else {
      q = find_byte_or_nul(p, end, '$');
    }
    if (q == end || *q == '\0') break;
    sink->text(p, static_cast<size_t>(q - p));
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
      sink->argument(n > INT_MAX ? INT_MAX : static_cast<uint32_t>(n));
    } else if (c == '#') {
      sink->count();
      p++;
    } else if (c == '*' || c == '@') {
      sink->join(c == '@');
      p++;
    } else {
      sink->text(q, 1);  // a "$" that refers to nothing stands for itself
    }
  }
  sink->text(p, static_cast<size_t>(end - p));
}

// Writes the pieces of a body as they come, on the call's arguments.
class BodyWriter {
 public:
  BodyWriter(Arena* result, int argc, TokenData** argv) : out_(result), argc_(argc), argv_(argv) {}
  void text(const char* p, size_t len) { out_.put(p, len); }
  void argument(uint32_t n) {
    if (n < static_cast<uint32_t>(argc_) && argv_[n]->type == TD_TEXT)
      out_.put(argv_[n]->text, static_cast<size_t>(argv_[n]->len));
  }
  void count() {
    int_to_text(out_.sync(), argc_ - 1);
    out_.reload(0);
  }
  void join(bool quoted) {
    join_args(out_.sync(), argc_, argv_, ',', quoted);
    out_.reload(0);
  }
  void finish() { out_.sync(); }

 private:
  ShortWriter out_;
  int argc_;
  TokenData** argv_;
};

// The pieces of the bodies substituted lately, kept by body number: a body
// called again is substituted from its pieces without being read again.
constexpr int kBodyPieces = 14;
constexpr unsigned kParsedBodySlots = 512;
struct ParsedBody {
  const Symbol* sym;
  uint32_t body_id;
  int count;  // pieces; -1: more than kBodyPieces, the body is read each time
  BodyPiece piece[kBodyPieces];
};
// Zero-filled storage, whose pages are first touched when a body is kept
// there.
struct ParsedBodies {
  uint32_t epoch;
  ParsedBody slot[kParsedBodySlots];
};
ParsedBodies parsed_bodies;

// Records the pieces of a body into an entry; empty runs are left out, and
// runs that follow each other in the body are one piece.
class PieceRecorder {
 public:
  PieceRecorder(const char* body, ParsedBody* entry) : body_(body), entry_(entry) {
    entry->count = 0;
  }
  void text(const char* p, size_t len) {
    if (len == 0 || entry_->count < 0) return;
    uint32_t start = static_cast<uint32_t>(p - body_);
    BodyPiece* last = entry_->count > 0 ? &entry_->piece[entry_->count - 1] : nullptr;
    if (last && last->kind == PIECE_TEXT && last->start + last->value == start) {
      last->value += static_cast<uint32_t>(len);
      return;
    }
    add({PIECE_TEXT, false, start, static_cast<uint32_t>(len)});
  }
  void argument(uint32_t n) { add({PIECE_ARGUMENT, false, 0, n}); }
  void count() { add({PIECE_COUNT, false, 0, 0}); }
  void join(bool quoted) { add({PIECE_JOIN, quoted, 0, 0}); }

 private:
  void add(BodyPiece piece) {
    if (entry_->count < 0) return;
    if (entry_->count == kBodyPieces) {
      entry_->count = -1;
      return;
    }
    entry_->piece[entry_->count++] = piece;
  }
  const char* body_;
  ParsedBody* entry_;
};

// The entry of sym's body, read into pieces when it is not kept yet.
[[gnu::noinline]] ParsedBody* parse_body(const Symbol* sym, ParsedBody* entry) {
  entry->sym = sym;
  entry->body_id = sym->body_id;
  PieceRecorder recorder(sym->value.text, entry);
  walk_body(sym->value.text, static_cast<size_t>(sym->value.len), &recorder);
  return entry;
}

// The kept pieces of sym's body, or null when it has more than fit.  Only
// for bodies given a number (every stored one is).
inline const ParsedBody* parsed_body(const Symbol* sym) {
  ParsedBodies* kept = &parsed_bodies;
  if (kept->epoch != symbol_body_epoch) {
    memset(kept, 0, sizeof *kept);
    kept->epoch = symbol_body_epoch;
  }
  ParsedBody* entry = &kept->slot[(sym->body_id * 0x9E3779B1u) >> 23];
  if (entry->body_id != sym->body_id || entry->sym != sym) entry = parse_body(sym, entry);
  return entry->count >= 0 ? entry : nullptr;
}

}  // namespace

static_assert(kParsedBodySlots == 1u << (32 - 23), "the slot is the top bits of the hash");

// With the bulk paths on, a body substituted before is substituted from
// its kept pieces; otherwise (and for a body of too many pieces) it is read
// as it is substituted, in the same way.  A body used once is not kept.
void substitute_body(Arena* result, Symbol* sym, int argc, TokenData** argv) {
  BodyWriter out(result, argc, argv);
  const ParsedBody* parsed = nullptr;
  if (E.bulk_paths && sym->body_id != 0) {
    if (sym->flags & SYMBOL_BODY_SUBSTITUTED)
      parsed = parsed_body(sym);
    else
      sym->flags |= SYMBOL_BODY_SUBSTITUTED;
  }
  if (!parsed) {
    walk_body(sym->value.text, static_cast<size_t>(sym->value.len), &out);
    out.finish();
    return;
  }
  const char* body = sym->value.text;
  for (int i = 0; i < parsed->count; i++) {
    const BodyPiece& piece = parsed->piece[i];
    switch (piece.kind) {
      case PIECE_TEXT:
        out.text(body + piece.start, piece.value);
        break;
      case PIECE_ARGUMENT:
        out.argument(piece.value);
        break;
      case PIECE_COUNT:
        out.count();
        break;
      case PIECE_JOIN:
        out.join(piece.quoted);
        break;
    }
  }
  out.finish();
}

void expansion_reset_for_testing() {
  release_arenas();
  E.level = 0;
  E.last_call_id = 0;
  E.cut_arguments = 0;
  E.found_call = {nullptr, nullptr, 0};
  memset(&parsed_bodies, 0, sizeof parsed_bodies);
}
