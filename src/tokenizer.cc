#include "tokenizer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "arena.h"
#include "diagnostics.h"
#include "input.h"
#include "regex/regex.h"
#include "settings.h"
#include "symbols.h"

Delimiter left_quote = {"`", 1}, right_quote = {"'", 1}, begin_comment = {"#", 1},
          end_comment = {"\n", 1};

namespace {

constexpr const char kDefaultWordRegexp[] = "[_a-zA-Z][_a-zA-Z0-9]*";

struct WordTables {
  bool start[256] = {};
  bool part[256] = {};
  constexpr WordTables() {
    for (int c = 'a'; c <= 'z'; c++) start[c] = part[c] = true;
    for (int c = 'A'; c <= 'Z'; c++) start[c] = part[c] = true;
    for (int c = '0'; c <= '9'; c++) part[c] = true;
    constexpr int underscore = '_';
    start[underscore] = part[underscore] = true;
  }
};
// The built-in word syntax is ASCII only, whatever the locale says.
constexpr WordTables kBuiltinWords;

// The current token is built as the arena's open object and never finished:
// emptying it at the next read costs nothing and keeps the chunk for reuse.
Arena token_arena;

bool builtin_words = false;
Regex* word_regex = nullptr;
RegexRegisters word_regs;
// The word read_regex_word is reading.
RegexWord word_match;
bool word_start[256];
// Whether a word under the expression can hold a newline (which the line
// count must see) or a NUL (which ends the text a word is looked up and
// output by): the bulk reading of words looks for them only then.
bool word_may_break = false;
int word_groups = 0;
// Either of the two, or a group to take the lookup text from: reading a
// word in bulk needs more than its length.
bool word_needs_care = false;

// What a byte can begin, under the syntax in force: one table lookup settles
// the common tokens.  A byte that may begin a comment or a quote goes through
// the full tests, since a multi-byte delimiter may not match after all.
enum ByteClass : unsigned char {
  BYTE_SIMPLE,
  BYTE_OPEN,
  BYTE_COMMA,
  BYTE_CLOSE,
  BYTE_WORD,
  BYTE_DELIMITER,
};
ByteClass byte_class[256];
constexpr TokenKind kClassKind[] = {TOKEN_SIMPLE, TOKEN_OPEN, TOKEN_COMMA, TOKEN_CLOSE};

// Heap copies behind the four delimiters (null while a default literal is in
// use).
char* owned_left = nullptr;
char* owned_right = nullptr;
char* owned_begin = nullptr;
char* owned_end = nullptr;

void store_delimiter(Delimiter* d, char** owned, const char* text) {
  char* copy = xstrdup(text);
  free(*owned);
  *owned = copy;
  d->text = copy;
  d->len = static_cast<int>(strlen(copy));
}

inline bool starts_word(int ch) {
  return builtin_words ? kBuiltinWords.start[ch] : word_start[ch];
}

// The delimiter begins with the consumed character ch and the rest follows.
inline bool delimiter_at(const Delimiter& d, int ch) {
  return d.len > 0 && ch == static_cast<unsigned char>(d.text[0]) &&
         (d.len == 1 || match_delimiter(d.text + 1, true));
}

// The delimiter begins with the peeked character ch; nothing is consumed.
inline bool delimiter_next(const Delimiter& d, int ch) {
  return d.len > 0 && ch == static_cast<unsigned char>(d.text[0]) &&
         (d.len == 1 || match_delimiter(d.text, false));
}

void rebuild_copy_classes();

void rebuild_byte_classes() {
  for (int c = 0; c < 256; c++) {
    ByteClass k = BYTE_SIMPLE;
    if (c == '(') k = BYTE_OPEN;
    if (c == ',') k = BYTE_COMMA;
    if (c == ')') k = BYTE_CLOSE;
    if (left_quote.len > 0 && c == static_cast<unsigned char>(left_quote.text[0]))
      k = BYTE_DELIMITER;
    if (starts_word(c)) k = BYTE_WORD;  // a word is tried before a quote
    if (begin_comment.len > 0 && c == static_cast<unsigned char>(begin_comment.text[0]))
      k = BYTE_DELIMITER;
    byte_class[c] = k;
  }
  rebuild_copy_classes();
}

void grow_delimiter(const Delimiter& d) { token_arena.grow(d.text, d.len); }

[[noreturn]] void eof_in(const char* what, const char* file, int line) {
  diag_fatal_at(0, file, line, "ERROR: end of file in %s", what);
}

void read_comment(const char* file, int line) {
  grow_delimiter(begin_comment);
  const unsigned char stop = static_cast<unsigned char>(end_comment.text[0]);
  for (;;) {
    const char *b, *e;
    if (input_bulk_span(&b, &e)) {
      const char* p = static_cast<const char*>(memchr(b, stop, e - b));
      size_t n = (p ? p : e) - b;
      token_arena.grow(b, n);
      input_consume_bulk(n);
    }
    int c = next_char();
    if (c == char_end) eof_in("comment", file, line);
    if (c == char_builtin) continue;  // a builtin token has no text to keep
    if (delimiter_at(end_comment, c)) break;
    token_arena.grow_byte(static_cast<char>(c));
  }
  grow_delimiter(end_comment);
}

void read_builtin_word(int ch) {
  token_arena.grow_byte(static_cast<char>(ch));
  for (;;) {
    const char *b, *e;
    if (input_bulk_span(&b, &e)) {
      const char* p = b;
      while (p != e && kBuiltinWords.part[static_cast<unsigned char>(*p)]) p++;
      token_arena.grow(b, p - b);
      input_consume_bulk(p - b);
      if (p != e) return;
    }
    // The bytes at hand are all word: the word may go on after them.
    int c = peek_input();
    if (c >= 256 || !kBuiltinWords.part[c]) return;
    next_char();
    token_arena.grow_byte(static_cast<char>(c));
  }
}

// The lookup text of a word of n bytes that the expression has read, from
// the registers of a match against the whole word; false when there is no
// match.  A group that took part gives the text, else the whole match.
bool word_lookup_text(const char* word, int n, int* start, int* end) {
  if (regex_search(word_regex, word, n, 0, 0, &word_regs) < 0) return false;
  int g = regex_group_count(word_regex) >= 1 && word_regs.start[1] >= 0 ? 1 : 0;
  *start = word_regs.start[g];
  *end = word_regs.end[g];
  return true;
}

// Leaves the whole word, a NUL, the lookup text and a NUL in the token
// arena; returns the offset and length of the lookup text.  False when the
// word is its first byte alone and the expression does not match it: a
// byte that can only begin longer words is then an ordinary character.
bool read_regex_word(int ch, size_t* text_at, int* text_len) {
  token_arena.grow_byte(static_cast<char>(ch));
  regex_word_begin(word_regex, &word_match);
  regex_word_step(word_regex, &word_match, token_arena.object_base(), 1);
  for (;;) {
    int c = peek_input();
    if (c >= 256) break;
    token_arena.grow_byte(static_cast<char>(c));
    size_t n = token_arena.object_size();
    if (!regex_word_step(word_regex, &word_match, token_arena.object_base(), static_cast<int>(n))) {
      token_arena.truncate_object(n - 1);
      break;
    }
    next_char();
  }
  int n = static_cast<int>(token_arena.object_size());
  token_arena.grow_byte('\0');
  int start = 0, end = n;
  if (!word_lookup_text(token_arena.object_base(), n, &start, &end) && n == 1) {
    token_arena.truncate_object(1);
    return false;
  }
  size_t len = static_cast<size_t>(end - start);
  char* dst = token_arena.reserve(len + 1);  // may move the object
  memcpy(dst, token_arena.object_base() + start, len);
  dst[len] = '\0';
  token_arena.commit(len + 1);
  *text_at = static_cast<size_t>(n) + 1;
  *text_len = static_cast<int>(len);
  return true;
}

// Copies the unread text of a string block up to the byte that ends the
// quoted string, when both quotes are single bytes.  Returns true when the
// closing quote was found and consumed.
bool scan_quoted_single(int* level) {
  const char *b, *e;
  if (!input_bulk_span(&b, &e)) return false;
  const char l = left_quote.text[0], r = right_quote.text[0];
  const char* p;
  if (l == r) {
    // Equal quotes never nest: the next one closes.
    p = static_cast<const char*>(memchr(b, r, e - b));
    if (!p) p = e;
    else *level = 0;
  } else {
    int lv = *level;
    for (p = b; p != e; p++) {
      if (*p == r) {
        if (--lv == 0) break;
      } else if (*p == l) {
        lv++;
      }
    }
    *level = lv;
  }
  token_arena.grow(b, p - b);
  if (p == e) {
    input_consume_bulk(p - b);
    return false;
  }
  input_consume_bulk(p - b + 1);
  return true;
}

// With multi-byte quotes, copies the unread text of a string block up to the
// first byte that could begin either quote; the per-character tests decide.
void scan_quoted_multi() {
  const char *b, *e;
  if (!input_bulk_span(&b, &e)) return;
  const char l = left_quote.text[0], r = right_quote.text[0];
  const char* p;
  if (l == r) {
    p = static_cast<const char*>(memchr(b, r, e - b));
    if (!p) p = e;
  } else {
    for (p = b; p != e && *p != l && *p != r; p++) {
    }
  }
  token_arena.grow(b, p - b);
  input_consume_bulk(p - b);
}

void read_quoted(const char* file, int line) {
  const bool single = left_quote.len == 1 && right_quote.len == 1;
  int level = 1;
  for (;;) {
    if (single) {
      if (scan_quoted_single(&level)) return;
    } else {
      scan_quoted_multi();
    }
    int c = next_char();
    if (c == char_end) eof_in("string", file, line);
    if (c == char_builtin) continue;  // a builtin token has no text to keep
    if (delimiter_at(right_quote, c)) {
      if (level == 1) return;
      grow_delimiter(right_quote);
      level--;
    } else if (delimiter_at(left_quote, c)) {
      grow_delimiter(left_quote);
      level++;
    } else {
      token_arena.grow_byte(static_cast<char>(c));
    }
  }
}

TokenKind single_char_kind(int ch) {
  switch (ch) {
    case '(':
      return TOKEN_OPEN;
    case ',':
      return TOKEN_COMMA;
    case ')':
      return TOKEN_CLOSE;
    default:
      return TOKEN_SIMPLE;
  }
}

}  // namespace

CopyClass copy_class[256];
const bool* const builtin_word_part = kBuiltinWords.part;
bool expression_words = false;

namespace {

void rebuild_copy_classes() {
  for (int c = 0; c < 256; c++) {
    switch (byte_class[c]) {
      case BYTE_WORD:
        copy_class[c] = builtin_words ? COPY_WORD : word_regex ? COPY_EXPR_WORD : COPY_STOP;
        break;
      case BYTE_DELIMITER:
        copy_class[c] = COPY_STOP;
        break;
      case BYTE_OPEN:
      case BYTE_COMMA:
      case BYTE_CLOSE:
        copy_class[c] = COPY_PAREN;
        break;
      default:
        copy_class[c] = COPY_PLAIN;
    }
  }
  // A NUL byte is read as a token that leaves no text.
  copy_class[0] = COPY_STOP;
  expression_words = false;
  for (CopyClass k : copy_class) expression_words |= k == COPY_EXPR_WORD;
}

// A word of n bytes at p, read by the expression, that may hold a newline
// or a NUL, or whose lookup text needs the registers of a match.  False
// when only read_token can read it; a null text: the byte alone is an
// ordinary character.
[[gnu::noinline]] bool finish_expression_word(const unsigned char* p, int n, bool whole,
                                              ExprWord* w) {
  const char* word = reinterpret_cast<const char*>(p);
  w->end = p + n;
  w->newlines = 0;
  for (const unsigned char* q = p; q != w->end; q++) {
    if (*q == '\0') return false;
    w->newlines += *q == '\n';
  }
  int start = 0, end = n;
  if (!(whole && word_groups == 0) && !word_lookup_text(word, n, &start, &end) && n == 1) {
    if (single_char_kind(*p) != TOKEN_SIMPLE) return false;
    w->text = nullptr;
    return true;
  }
  w->text = word + start;
  w->len = end - start;
  return true;
}

}  // namespace

const unsigned char* scan_expression_text(const unsigned char* p, const unsigned char* e,
                                          bool parens_plain, size_t* newlines,
                                          ExprWord* word) {
  const CopyClass last_plain = parens_plain ? COPY_PAREN : COPY_PLAIN;
  size_t nl = 0;
  word->text = nullptr;
  // Word lengths are ints: text beyond that is left to read_token (only
  // pushed text can be this long).
  if (e - p > INT_MAX) return p;
  for (;;) {
    CopyClass k;
    // The NUL at e is of class COPY_STOP.
    while ((k = copy_class[*p]) <= last_plain) {
      nl += *p == '\n';
      p++;
    }
    if (k != COPY_EXPR_WORD) break;
    bool whole;
    int n = regex_word_length(word_regex, reinterpret_cast<const char*>(p), static_cast<int>(e - p),
                              &whole);
    if (n < 0) break;
    ExprWord w;
    // The common case: a word of more than one byte (which matches whole)
    // under an expression whose words hold neither a newline nor a NUL and
    // have no group to take their lookup text from.
    if (n == 1 || word_needs_care) {
      if (!finish_expression_word(p, n, whole, &w)) break;
      if (!w.text) {  // an ordinary character
        nl += *p++ == '\n';
        continue;
      }
    } else {
      w.end = p + n;
      w.text = reinterpret_cast<const char*>(p);
      w.len = n;
      w.newlines = 0;
    }
    if (w.len == 0 || symbol_word_entered(symbol_word_slot(
                          reinterpret_cast<const unsigned char*>(w.text), static_cast<size_t>(w.len)))) {
      *word = w;
      break;
    }
    nl += w.newlines;
    p = w.end;
  }
  *newlines += nl;
  return p;
}

bool holds_long_word(const char* text, size_t len) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* e = p + len;
  while (p != e) {
    size_t n = 1;
    if (copy_class[*p] == COPY_WORD) {
      while (p + n != e && builtin_word_part[p[n]]) n++;
    } else if (copy_class[*p] == COPY_EXPR_WORD) {
      bool whole;
      size_t left = static_cast<size_t>(e - p);
      int k = regex_word_length(word_regex, reinterpret_cast<const char*>(p),
                                static_cast<int>(left < INT_MAX ? left : INT_MAX), &whole);
      if (k > 1) n = static_cast<size_t>(k);
    }
    if (n > 8) return true;
    p += n;
  }
  return false;
}

bool match_delimiter(const char* t, bool consume) {
  if (peek_input() != static_cast<unsigned char>(t[0])) return false;
  if (t[1] == '\0') {
    if (consume) next_char();
    return true;
  }
  next_char();
  size_t n = 1;
  while (t[n] != '\0' && peek_input() == static_cast<unsigned char>(t[n])) {
    next_char();
    n++;
  }
  bool matched = t[n] == '\0';
  if (matched && consume) return true;
  Arena* back = push_string_begin();
  back->grow(t, n);
  push_string_end();
  return matched;
}

namespace {
bool apply_word_regexp(const char* regexp);
}  // namespace

void tokenizer_init() {
  // The byte classes are built once, for the whole default syntax.
  store_delimiter(&left_quote, &owned_left, "`");
  store_delimiter(&right_quote, &owned_right, "'");
  store_delimiter(&begin_comment, &owned_begin, "#");
  store_delimiter(&end_comment, &owned_end, "\n");
  builtin_words = false;
  memset(word_start, 0, sizeof word_start);
  if (!apply_word_regexp(settings.word_regexp ? settings.word_regexp : "")) rebuild_byte_classes();
}

namespace {

TokenKind finish_token(TokenData* td, TokenKind kind) {
  td->len = static_cast<int>(token_arena.object_size());
  token_arena.grow_byte('\0');
  td->text = td->full_text = token_arena.object_base();
  return kind;
}

TokenKind read_word(TokenData* td, int ch) {
  if (builtin_words) {
    read_builtin_word(ch);
    return finish_token(td, TOKEN_WORD);
  }
  size_t text_at;
  int text_len;
  if (!read_regex_word(ch, &text_at, &text_len)) {
    TokenKind kind = ch == '(' ? TOKEN_OPEN : ch == ',' ? TOKEN_COMMA
                   : ch == ')' ? TOKEN_CLOSE : TOKEN_SIMPLE;
    return finish_token(td, kind);
  }
  td->full_text = token_arena.object_base();
  td->text = td->full_text + text_at;
  td->len = text_len;
  return TOKEN_WORD;
}

// The first character of a token when it is not at hand in the top block:
// a builtin token or the end fill td; otherwise the character is consumed.
[[gnu::noinline]] int next_token_start(TokenData* td) {
  int ch = peek_input();
  if (ch == char_builtin) {
    init_macro_token(td);
    return ch;
  }
  next_char();
  if (ch == char_end) {
    td->text = td->full_text = "";
    td->len = 0;
  }
  return ch;
}

TokenKind single_char_token(TokenData* td, int ch, TokenKind kind) {
  char* p = token_arena.reserve(2);
  p[0] = static_cast<char>(ch);
  p[1] = '\0';
  token_arena.commit(2);
  td->text = td->full_text = p;
  td->len = 1;
  return kind;
}

// ch may begin a comment or a quote.  Comment, then word, then quote: the
// order settles conflicts.  Kept out of line so that the common tokens do
// not pay for its registers.
[[gnu::noinline]] TokenKind read_delimited(TokenData* td, int ch) {
  const char* file = location_file;
  int line = location_line;
  if (delimiter_at(begin_comment, ch)) {
    read_comment(file, line);
    return finish_token(td, TOKEN_STRING);
  }
  if (starts_word(ch)) return read_word(td, ch);
  if (delimiter_at(left_quote, ch)) {
    read_quoted(file, line);
    return finish_token(td, TOKEN_STRING);
  }
  return single_char_token(td, ch, single_char_kind(ch));
}

}  // namespace

TokenKind read_token(TokenData* td, int* line) {
  token_arena.truncate_object(0);
  td->type = TD_TEXT;
  int ch = next_byte_in_block();
  if (ch < 0) {
    ch = next_token_start(td);
    if (ch == char_builtin) return TOKEN_BUILTIN;
    if (ch == char_end) return TOKEN_END;
  }
  if (line) *line = location_line;
  ByteClass k = byte_class[ch];
  if (k < BYTE_WORD) return single_char_token(td, ch, kClassKind[k]);
  if (k == BYTE_WORD) return read_word(td, ch);
  return read_delimited(td, ch);
}

TokenKind peek_token_kind() {
  int ch = peek_input();
  if (ch == char_end) return TOKEN_END;
  if (ch == char_builtin) return TOKEN_BUILTIN;
  switch (byte_class[ch]) {
    case BYTE_SIMPLE:
      return TOKEN_SIMPLE;
    case BYTE_WORD:
      return TOKEN_WORD;
    default:
      break;
  }
  if (delimiter_next(begin_comment, ch)) return TOKEN_STRING;
  if (starts_word(ch)) return TOKEN_WORD;
  if (delimiter_next(left_quote, ch)) return TOKEN_STRING;
  return single_char_kind(ch);
}

void set_quotes(const char* left, const char* right) {
  if (!left) {
    left = "`";
    right = "'";
  } else if (!right || (left[0] != '\0' && right[0] == '\0')) {
    right = "'";
  }
  store_delimiter(&left_quote, &owned_left, left);
  store_delimiter(&right_quote, &owned_right, right);
  rebuild_byte_classes();
}

void set_comments(const char* begin, const char* end) {
  if (!begin) {
    begin = "";
    end = "";
  } else if (!end || (begin[0] != '\0' && end[0] == '\0')) {
    end = "\n";
  }
  store_delimiter(&begin_comment, &owned_begin, begin);
  store_delimiter(&end_comment, &owned_end, end);
  rebuild_byte_classes();
}

namespace {

// set_word_regexp, telling whether the expression was taken (and the byte
// classes rebuilt).
bool apply_word_regexp(const char* regexp) {
  if (regexp[0] == '\0' || strcmp(regexp, kDefaultWordRegexp) == 0) {
    builtin_words = true;
    rebuild_byte_classes();
    return true;
  }
  const char* error = nullptr;
  Regex* re = regex_compile(regexp, strlen(regexp), true, &error);
  if (!re) {
    report_warning("bad regular expression `%s': %s", regexp, error);
    return false;
  }
  // The trial compile is the word expression: compiling the same text again
  // would give the same program.
  regex_free(word_regex, &word_regs);
  word_regs = RegexRegisters{};
  word_regex = re;
  builtin_words = false;
  word_may_break = regex_may_take(re, '\n') || regex_may_take(re, '\0');
  word_groups = regex_group_count(re);
  word_needs_care = word_may_break || word_groups != 0;
  const bool* first = regex_first_byte_map(re);
  word_start[0] = false;
  // A byte starts a word when a match can begin with it.  Asking further
  // that the byte alone be a match would keep words such as _foo under
  // _\([a-z]+\) from ever starting; a lone byte that is not a match is read
  // as an ordinary character instead (read_regex_word).
  for (int c = 1; c < 256; c++) {
    char byte = static_cast<char>(c);
    word_start[c] = first ? first[c] : regex_search(re, &byte, 1, 0, 0, nullptr) == 0;
  }
  rebuild_byte_classes();
  return true;
}

}  // namespace

void set_word_regexp(const char* regexp) { apply_word_regexp(regexp); }

void tokenizer_release() {
  token_arena.release_all();
  regex_free(word_regex, &word_regs);
  word_regs = RegexRegisters{};
  word_match = RegexWord{};
  word_regex = nullptr;
  // Without its expression a word syntax would have nothing to match with.
  if (!builtin_words) {
    memset(word_start, 0, sizeof word_start);
    rebuild_byte_classes();
  }
}
