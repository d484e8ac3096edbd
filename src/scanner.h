// Scanner: how the syntax in force classes each byte, what a word is (the
// built-in syntax or the word expression), and the bulk scans over bytes at
// hand.  The tokenizer reads a token at a time by these rules and the
// engine's bulk copy scans whole runs of text by them, so that both read the
// same input the same way.  The scanner knows no input stack: it is given
// bytes, the byte after the last one given is always a NUL, and the seven
// bytes after that NUL can be read (whatever they hold), so that a scan
// reads eight bytes at a time up to the end without a test of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "symbols.h"
#include "short_bytes.h"
#include "white_space.h"
#include "token.h"

struct RegexWord;

/// What a byte can begin under the syntax in force.  The order matters: the
/// classes below BYTE_WORD are single-byte tokens, and plain text is a run
/// of bytes up to BYTE_PLAIN, or up to BYTE_CLOSE where parentheses and
/// commas are plain (top-level text).  Comment, then word, then quote: a
/// byte that may begin a comment is BYTE_DELIMITER even if it begins words,
/// one that begins words is a word byte even if it begins the left quote.
enum ByteClass : unsigned char {
  BYTE_PLAIN = 0,      // any other byte, a token of its own
  BYTE_OPEN = 1,       // "("
  BYTE_COMMA = 2,      // ","
  BYTE_CLOSE = 3,      // ")"
  BYTE_WORD = 4,       // begins a word of the built-in syntax
  BYTE_EXPR_WORD = 5,  // may begin a word under the word expression
  BYTE_DELIMITER = 6,  // may begin a comment or a quote, or is NUL: the tokenizer's alone
};

/// The syntax in force as the scans read it.  Written only by the scanner,
/// when the syntax changes.
struct ScanSyntax {
  ByteClass byte_class[256];
  bool builtin_words;     // the built-in word syntax, else the word expression
  bool expression_words;  // some byte is of class BYTE_EXPR_WORD
  // The quotes for the bulk reading of quoted strings: quote_open is the
  // left quote when both quotes are single bytes and the left one begins a
  // quoted string where it stands (no comment or word begins with it),
  // else -1.
  int quote_open;
  unsigned char quote_close;
};
extern ScanSyntax scan_syntax;

/// The kind of token a byte is when it is read alone.
inline TokenKind single_byte_kind(unsigned char c) {
  return c == '(' ? TOKEN_OPEN : c == ',' ? TOKEN_COMMA : c == ')' ? TOKEN_CLOSE : TOKEN_SIMPLE;
}

/// The built-in word syntax: a letter or "_", then letters, digits and "_"
/// (ASCII, whatever the locale says).
struct BuiltinWordBytes {
  bool start[256] = {};
  bool part[256] = {};
  constexpr BuiltinWordBytes() {
    for (int c = 'a'; c <= 'z'; c++) start[c] = part[c] = true;
    for (int c = 'A'; c <= 'Z'; c++) start[c] = part[c] = true;
    for (int c = '0'; c <= '9'; c++) part[c] = true;
    constexpr int underscore = '_';
    start[underscore] = part[underscore] = true;
  }
};
inline constexpr BuiltinWordBytes kBuiltinWordBytes;
inline bool builtin_word_part(unsigned char c) { return kBuiltinWordBytes.part[c]; }

/// The syntax at the start: the delimiters' first bytes (see
/// set_delimiter_starts) and the word syntax (see set_word_regexp); the
/// classes are built once.
void scanner_init(int comment_first, int quote_first, int quote_close,
                  const char* word_regexp);
/// The first bytes of the comment and quote delimiters (-1: none), and the
/// right quote when both quotes are single bytes (else -1).
void set_delimiter_starts(int comment_first, int quote_first, int quote_close);
/// The word syntax: "" or the expression of the built-in syntax select the
/// built-in syntax.  A bad expression is reported and changes nothing.
void set_word_regexp(const char* regexp);
/// Frees the word expression (end of input); no byte begins a word then,
/// unless the syntax is the built-in one.
void scanner_release();

/// Whether the bulk scans are on: unless the environment variable
/// TQ_NO_BULK is set (to any value) when the run starts, which sends every
/// byte through the tokenizer a token at a time so that the differential
/// tests can compare the two ways.  Read once, by scanner_init.
bool bulk_scans_on();

/// Whether c (a byte, or char_end or char_builtin) can begin a word.
bool starts_word(int c);

/// Reading a word under the expression a byte at a time, with the caller's
/// state of the match: begin, then step with the word so far, text[0..len),
/// one byte longer each time.  True while the word matches whole.
void expression_word_begin(RegexWord* word);
bool expression_word_step(RegexWord* word, const char* text, int len);
/// The lookup text of a word of n bytes read by the expression, from the
/// registers of a match against the whole word: a group that took part, or
/// else the whole match.  False when there is no match.
bool expression_word_lookup(const char* word, int n, int* start, int* end);

/// Skips blanks of class BYTE_PLAIN from p on, counting their newlines.
inline const unsigned char* scan_blanks(const unsigned char* p, size_t* newlines) {
  size_t nl = 0;
  while (scan_syntax.byte_class[*p] == BYTE_PLAIN && is_blank(*p)) nl += *p++ == '\n';
  *newlines += nl;
  return p;
}

/// Scans plain text from p on (*e is a NUL): bytes of class BYTE_PLAIN (up
/// to BYTE_CLOSE when parens_plain) and words that name no macro.  Returns
/// where it stopped: at e, or before a byte of another class, a word that
/// may go on past e or that only the tokenizer can read, or a word that
/// names a macro, which is then *macro, *macro_len bytes long (else *macro
/// is null).  Counts the newlines passed.  A word that names a macro but
/// spans lines is left to the tokenizer, which counts the lines before the
/// call.
inline const unsigned char* scan_plain(const unsigned char* p, const unsigned char* e,
                                       bool parens_plain, size_t* newlines, Symbol** macro,
                                       size_t* macro_len);

enum ArgumentScan { ARG_GOES_ON, ARG_COMMA, ARG_CLOSE };
/// Scans an argument's text from p on (*e is a NUL): plain text, words that
/// name no macro and nested parentheses (*depth deep), up to the comma or
/// closing parenthesis that ends the argument, which *result then names
/// (else it is ARG_GOES_ON: the scan stopped at e, at a word that names a
/// macro, which is then *macro, *macro_len bytes long, or at what only the
/// tokenizer reads, *macro then null).  Returns where it stopped.
inline const unsigned char* scan_argument_text(const unsigned char* p, const unsigned char* e,
                                               int* depth, size_t* newlines, ArgumentScan* result,
                                               Symbol** macro, size_t* macro_len);

/// Scans the text of a quoted string from p on, *level quotes deep, with
/// single-byte quotes l and r: returns its closing quote (*level is then
/// 0), else the first NUL or e (*level counts the quotes still open).  The
/// bytes that are none of these are stepped over eight at a time.
inline const unsigned char* scan_quoted(const unsigned char* p, const unsigned char* e,
                                        unsigned char l, unsigned char r, int* level);
/// A quoted string at p, whose first byte is scan_syntax.quote_open, read
/// whole from the bytes up to e: returns the byte after its closing quote
/// and counts the newlines in it (unless newlines is null).  Null when it
/// does not close before e or holds a NUL: the tokenizer reads it then.
inline const unsigned char* scan_quoted_string(const unsigned char* p, const unsigned char* e,
                                               size_t* newlines);

/// Whether text that the bulk scans passed as plain (it begins where a
/// token begins) holds a word of more than 8 bytes under the word syntax in
/// force: what makes a refused bulk write a block write (output.h).
bool holds_long_word(const char* text, size_t len);

/// A word under the word expression, read from bytes at hand.
struct ExprWord {
  const unsigned char* end;  // where its full text, the text output, ends
  const char* text;          // its lookup text
  int len;
  size_t newlines;  // in the full text
};
/// scan_plain under a word expression, before the lookup: scans p..e over
/// bytes of class BYTE_PLAIN (up to BYTE_CLOSE when parens_plain) and words
/// whose lookup text misses the symbol table's word filter, reading each
/// word from these bytes alone as the tokenizer would.  Returns where it
/// stopped: at e, at a byte of another class, at a word only the tokenizer
/// can read (it may go on past e, holds a NUL, needs more than the
/// expression's automaton, or is a byte alone that reads as a parenthesis
/// or comma), or at a word whose lookup text passes the filter, which is
/// then *word (else word->text is null).  Counts the newlines passed.
const unsigned char* scan_expression_text(const unsigned char* p, const unsigned char* e,
                                          bool parens_plain, size_t* newlines, ExprWord* word);

// ---- Inline definitions: these scans are the engine's innermost loops. ----

/// scan_plain under the word expression.
const unsigned char* scan_plain_expression(const unsigned char* p, const unsigned char* e,
                                           bool parens_plain, size_t* newlines, Symbol** macro,
                                           size_t* macro_len);

// scan_plain under the built-in word syntax.  The count is kept in a local,
// which stays in a register through the loop.
[[gnu::always_inline]] inline const unsigned char* scan_plain_builtin(
    const unsigned char* p, const unsigned char* e, ByteClass last_plain, size_t* newlines,
    Symbol** macro, size_t* macro_len) {
  size_t nl = 0;
  Symbol* found = nullptr;
  for (;;) {
    // The NUL at e stops both loops (it is of class BYTE_DELIMITER and no
    // word part).
    ByteClass k;
    while ((k = scan_syntax.byte_class[*p]) <= last_plain) {
      nl += *p == '\n';
      p++;
    }
    if (p == e || k != BYTE_WORD) break;
    const unsigned char* word = p;
    size_t len = 1;
    while (builtin_word_part(word[len])) len++;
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
        found = sym;
        *macro_len = len;
        p = word;
        break;
      }
    }
  }
  *macro = found;
  *newlines += nl;
  return p;
}

[[gnu::always_inline]] inline const unsigned char* scan_plain(const unsigned char* p,
                                                              const unsigned char* e,
                                                              bool parens_plain, size_t* newlines,
                                                              Symbol** macro, size_t* macro_len) {
  if (scan_syntax.expression_words)
    return scan_plain_expression(p, e, parens_plain, newlines, macro, macro_len);
  return scan_plain_builtin(p, e, parens_plain ? BYTE_CLOSE : BYTE_PLAIN, newlines, macro,
                            macro_len);
}

/// scan_argument_text with plain text scanned by scan_plain_text, a
/// scan_plain of one word syntax.
template <typename ScanPlain>
[[gnu::always_inline]] inline const unsigned char* scan_to_argument_end(
    const unsigned char* p, const unsigned char* e, int* depth, size_t* newlines,
    ArgumentScan* result, Symbol** macro, size_t* macro_len, ScanPlain scan_plain_text) {
  *result = ARG_GOES_ON;
  for (;;) {
    p = scan_plain_text(p, e, newlines, macro, macro_len);
    ByteClass k = scan_syntax.byte_class[*p];
    if (p == e || k < BYTE_OPEN || k > BYTE_CLOSE) return p;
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

/// scan_argument_text under the word expression.
const unsigned char* scan_expression_argument(const unsigned char* p, const unsigned char* e,
                                              int* depth, size_t* newlines, ArgumentScan* result,
                                              Symbol** macro, size_t* macro_len);

[[gnu::always_inline]] inline const unsigned char* scan_argument_text(
    const unsigned char* p, const unsigned char* e, int* depth, size_t* newlines,
    ArgumentScan* result, Symbol** macro, size_t* macro_len) {
  if (scan_syntax.expression_words)
    return scan_expression_argument(p, e, depth, newlines, result, macro, macro_len);
  return scan_to_argument_end(p, e, depth, newlines, result, macro, macro_len,
                              [](const unsigned char* p, const unsigned char* e, size_t* newlines,
                                 Symbol** macro, size_t* macro_len) {
                                return scan_plain_builtin(p, e, BYTE_PLAIN, newlines, macro,
                                                          macro_len);
                              });
}

// The first byte from p on that is l, r or NUL, else e, p <= e.  Bytes
// past e may be read, never taken.
[[gnu::always_inline]] inline const unsigned char* next_quote_stop(const unsigned char* p,
                                                                   const unsigned char* e,
                                                                   unsigned char l,
                                                                   unsigned char r) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; p < e; p += 8) {
    uint64_t x;
    memcpy(&x, p, 8);
    if (uint64_t m = matching_bytes(x, l) | matching_bytes(x, r) | matching_bytes(x, 0)) {
      p += __builtin_ctzll(m) >> 3;
      return p < e ? p : e;
    }
  }
  return e;
#else
  while (p != e && *p != l && *p != r && *p != '\0') p++;
  return p;
#endif
}

inline const unsigned char* scan_quoted(const unsigned char* p, const unsigned char* e,
                                        unsigned char l, unsigned char r, int* level) {
  int lv = *level;
  for (;;) {
    p = next_quote_stop(p, e, l, r);
    if (p == e || *p == '\0') break;
    if (*p == r) {
      // Equal quotes never nest: the next one closes.
      if (l == r || --lv == 0) {
        lv = 0;
        break;
      }
    } else {
      lv++;
    }
    p++;
  }
  *level = lv;
  return p;
}

[[gnu::always_inline]] inline const unsigned char* scan_quoted_string(const unsigned char* p,
                                                                     const unsigned char* e,
                                                                     size_t* newlines) {
  int level = 1;
  const unsigned char* text = p + 1;
  const unsigned char* q = scan_quoted(text, e, static_cast<unsigned char>(scan_syntax.quote_open),
                                       scan_syntax.quote_close, &level);
  if (level != 0) return nullptr;
  if (!newlines) return q + 1;
  size_t nl = 0;
  size_t len = static_cast<size_t>(q - text);
  if (len < 32) {
    // Eight bytes at a time, the last word read whole and masked.
    for (; len >= 8; text += 8, len -= 8) nl += count_newlines(text);
    if (len > 0) nl += count_newlines(text, len);
  } else {
    nl = count_newlines_in(text, len);
  }
  *newlines += nl;
  return q + 1;
}

/// Tests that run the program more than once in one process: frees the word
/// expression, back to the state before scanner_init.
void scanner_reset_for_testing();
