#include "tokenizer.h"

#include <cstdlib>
#include <cstring>

#include "arena.h"
#include "diagnostics.h"
#include "input.h"
#include "regex/regex.h"
#include "scanner.h"
#include "settings.h"

Delimiter left_quote = {"`", 1}, right_quote = {"'", 1}, begin_comment = {"#", 1},
          end_comment = {"\n", 1};

namespace {

// A heap copy behind a delimiter, kept with its capacity: programs switch
// quotes back and forth, and a text that fits the copy already made needs
// no allocation.
struct OwnedText {
  char* text = nullptr;
  size_t capacity = 0;
};

// The tokenizer's state (the delimiters themselves are public, above).
struct Tokenizer {
  // The current token is built as the arena's open object and never
  // finished: emptying it at the next read costs nothing and keeps the chunk
  // for reuse.
  Arena token_arena;
  // The word read_regex_word is reading.
  RegexWord word_match;
  // The copies behind the four delimiters.
  OwnedText owned_left, owned_right, owned_begin, owned_end;
};
Tokenizer T;

void store_delimiter(Delimiter* d, OwnedText* owned, const char* text) {
  size_t len = strlen(text);
  if (len >= owned->capacity) {
    // text may be the old copy's own bytes: copy before freeing.
    char* copy = xstrdup(text);
    free(owned->text);
    owned->text = copy;
    owned->capacity = len + 1;
  } else if (text != owned->text) {
    memmove(owned->text, text, len + 1);
  }
  d->text = owned->text;
  d->len = static_cast<int>(len);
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

int delimiter_start(const Delimiter& d) {
  return d.len > 0 ? static_cast<unsigned char>(d.text[0]) : -1;
}

// The right quote when both quotes are single bytes, else -1.
int single_quote_close() {
  return left_quote.len == 1 && right_quote.len == 1 ? delimiter_start(right_quote) : -1;
}

// The scanner's byte classes follow the delimiters' first bytes.
void update_delimiter_starts() {
  set_delimiter_starts(delimiter_start(begin_comment), delimiter_start(left_quote),
                       single_quote_close());
}

void grow_delimiter(const Delimiter& d) { T.token_arena.grow(d.text, d.len); }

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
      T.token_arena.grow(b, n);
      input_consume_bulk(n);
    }
    int c = next_char();
    if (c == char_end) eof_in("comment", file, line);
    if (c == char_builtin) continue;  // a builtin token has no text to keep
    if (delimiter_at(end_comment, c)) break;
    T.token_arena.grow_byte(static_cast<char>(c));
  }
  grow_delimiter(end_comment);
}

void read_builtin_word(int ch) {
  T.token_arena.grow_byte(static_cast<char>(ch));
  for (;;) {
    const char *b, *e;
    if (input_bulk_span(&b, &e)) {
      const char* p = b;
      while (p != e && builtin_word_part(static_cast<unsigned char>(*p))) p++;
      T.token_arena.grow(b, p - b);
      input_consume_bulk(p - b);
      if (p != e) return;
    }
    // The bytes at hand are all word: the word may go on after them.
    int c = peek_input();
    if (c >= 256 || !builtin_word_part(static_cast<unsigned char>(c))) return;
    next_char();
    T.token_arena.grow_byte(static_cast<char>(c));
  }
}

// Leaves the whole word, a NUL, the lookup text and a NUL in the token
// arena; returns the offset and length of the lookup text.  False when the
// word is its first byte alone and the expression does not match it: a
// byte that can only begin longer words is then an ordinary character.
bool read_regex_word(int ch, size_t* text_at, int* text_len) {
  T.token_arena.grow_byte(static_cast<char>(ch));
  expression_word_begin(&T.word_match);
  expression_word_step(&T.word_match, T.token_arena.object_base(), 1);
  for (;;) {
    int c = peek_input();
    if (c >= 256) break;
    T.token_arena.grow_byte(static_cast<char>(c));
    size_t n = T.token_arena.object_size();
    if (!expression_word_step(&T.word_match, T.token_arena.object_base(), static_cast<int>(n))) {
      T.token_arena.truncate_object(n - 1);
      break;
    }
    next_char();
  }
  int n = static_cast<int>(T.token_arena.object_size());
  T.token_arena.grow_byte('\0');
  int start = 0, end = n;
  if (!expression_word_lookup(T.token_arena.object_base(), n, &start, &end) && n == 1) {
    T.token_arena.truncate_object(1);
    return false;
  }
  size_t len = static_cast<size_t>(end - start);
  char* dst = T.token_arena.reserve(len + 1);  // may move the object
  memcpy(dst, T.token_arena.object_base() + start, len);
  dst[len] = '\0';
  T.token_arena.commit(len + 1);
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
  const unsigned char* ub = reinterpret_cast<const unsigned char*>(b);
  const unsigned char* p =
      scan_quoted(ub, reinterpret_cast<const unsigned char*>(e),
                  static_cast<unsigned char>(left_quote.text[0]),
                  static_cast<unsigned char>(right_quote.text[0]), level);
  size_t n = static_cast<size_t>(p - ub);
  T.token_arena.grow(b, n);
  if (*level != 0) {
    input_consume_bulk(n);
    return false;
  }
  input_consume_bulk(n + 1);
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
  T.token_arena.grow(b, p - b);
  input_consume_bulk(p - b);
}

void read_quoted(const char* file, int line) {
  // The bulk scans step over the bytes at hand that begin no quote; the
  // byte-by-byte tests below are the token path, and decide the rest.
  const bool bulk = bulk_scans_on();
  const bool single = left_quote.len == 1 && right_quote.len == 1;
  int level = 1;
  for (;;) {
    if (bulk && single) {
      if (scan_quoted_single(&level)) return;
    } else if (bulk) {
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
      T.token_arena.grow_byte(static_cast<char>(c));
    }
  }
}

}  // namespace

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

void tokenizer_init() {
  store_delimiter(&left_quote, &T.owned_left, "`");
  store_delimiter(&right_quote, &T.owned_right, "'");
  store_delimiter(&begin_comment, &T.owned_begin, "#");
  store_delimiter(&end_comment, &T.owned_end, "\n");
  scanner_init(delimiter_start(begin_comment), delimiter_start(left_quote), single_quote_close(),
               settings.word_regexp ? settings.word_regexp : "");
}

namespace {

TokenKind finish_token(TokenData* td, TokenKind kind) {
  td->len = static_cast<int>(T.token_arena.object_size());
  T.token_arena.grow_byte('\0');
  td->text = td->full_text = T.token_arena.object_base();
  return kind;
}

TokenKind read_word(TokenData* td, int ch) {
  if (scan_syntax.builtin_words) {
    read_builtin_word(ch);
    return finish_token(td, TOKEN_WORD);
  }
  size_t text_at;
  int text_len;
  if (!read_regex_word(ch, &text_at, &text_len))
    return finish_token(td, single_byte_kind(static_cast<unsigned char>(ch)));
  td->full_text = T.token_arena.object_base();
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
  char* p = T.token_arena.reserve(2);
  p[0] = static_cast<char>(ch);
  p[1] = '\0';
  T.token_arena.commit(2);
  td->text = td->full_text = p;
  td->len = 1;
  return kind;
}

// What a byte that may begin a comment or a quote begins.  Comment, then
// word, then quote: the order settles conflicts (it is the order of the
// byte classes).  consume: ch has been read, and the rest of a delimiter
// is consumed when it matches; else ch is the next byte, only peeked at.
enum Opening { OPENS_COMMENT, OPENS_WORD, OPENS_QUOTE, OPENS_NOTHING };
Opening opening_at(int ch, bool consume) {
  if (consume ? delimiter_at(begin_comment, ch) : delimiter_next(begin_comment, ch))
    return OPENS_COMMENT;
  if (starts_word(ch)) return OPENS_WORD;
  if (consume ? delimiter_at(left_quote, ch) : delimiter_next(left_quote, ch))
    return OPENS_QUOTE;
  return OPENS_NOTHING;
}

// Kept out of line so that the common tokens do not pay for its registers.
[[gnu::noinline]] TokenKind read_delimited(TokenData* td, int ch) {
  const char* file = location_file;
  int line = location_line;
  switch (opening_at(ch, true)) {
    case OPENS_COMMENT:
      read_comment(file, line);
      return finish_token(td, TOKEN_STRING);
    case OPENS_WORD:
      return read_word(td, ch);
    case OPENS_QUOTE:
      read_quoted(file, line);
      return finish_token(td, TOKEN_STRING);
    case OPENS_NOTHING:
      break;
  }
  return single_char_token(td, ch, single_byte_kind(static_cast<unsigned char>(ch)));
}

}  // namespace

TokenKind read_token(TokenData* td, int* line) {
  T.token_arena.truncate_object(0);
  td->type = TD_TEXT;
  int ch = next_byte_in_block();
  if (ch < 0) {
    ch = next_token_start(td);
    if (ch == char_builtin) return TOKEN_BUILTIN;
    if (ch == char_end) return TOKEN_END;
  }
  if (line) *line = location_line;
  ByteClass k = scan_syntax.byte_class[ch];
  if (k < BYTE_WORD)
    return single_char_token(td, ch, single_byte_kind(static_cast<unsigned char>(ch)));
  if (k != BYTE_DELIMITER) return read_word(td, ch);
  return read_delimited(td, ch);
}

TokenKind peek_token_kind() {
  int ch = peek_input();
  if (ch == char_end) return TOKEN_END;
  if (ch == char_builtin) return TOKEN_BUILTIN;
  ByteClass k = scan_syntax.byte_class[ch];
  if (k == BYTE_WORD || k == BYTE_EXPR_WORD) return TOKEN_WORD;
  Opening opening = k == BYTE_DELIMITER ? opening_at(ch, false) : OPENS_NOTHING;
  if (opening == OPENS_NOTHING) return single_byte_kind(static_cast<unsigned char>(ch));
  return opening == OPENS_WORD ? TOKEN_WORD : TOKEN_STRING;
}

void set_quotes(const char* left, const char* right) {
  if (!left) {
    left = "`";
    right = "'";
  } else if (!right || (left[0] != '\0' && right[0] == '\0')) {
    right = "'";
  }
  store_delimiter(&left_quote, &T.owned_left, left);
  store_delimiter(&right_quote, &T.owned_right, right);
  update_delimiter_starts();
}

void set_comments(const char* begin, const char* end) {
  if (!begin) {
    begin = "";
    end = "";
  } else if (!end || (begin[0] != '\0' && end[0] == '\0')) {
    end = "\n";
  }
  store_delimiter(&begin_comment, &T.owned_begin, begin);
  store_delimiter(&end_comment, &T.owned_end, end);
  update_delimiter_starts();
}

void tokenizer_release() {
  T.token_arena.release_all();
  T.word_match = RegexWord{};
  scanner_release();
}

void tokenizer_reset_for_testing() {
  T.token_arena.release_all();
  T.word_match = RegexWord{};
  for (OwnedText* owned : {&T.owned_left, &T.owned_right, &T.owned_begin, &T.owned_end}) {
    free(owned->text);
    *owned = OwnedText{};
  }
  left_quote = {"`", 1};
  right_quote = {"'", 1};
  begin_comment = {"#", 1};
  end_comment = {"\n", 1};
}
