// Tokenizer: turns the character stream of the input stack into words,
// quoted strings, comments, punctuation and builtin tokens, under the quote,
// comment and word syntax that the user can change at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "token.h"

enum TokenKind {
  TOKEN_END = 0,      // input exhausted
  TOKEN_STRING = 1,   // a quoted string (outer quotes removed) or a comment
  TOKEN_WORD = 2,
  TOKEN_OPEN = 3,     // "("
  TOKEN_COMMA = 4,    // ","
  TOKEN_CLOSE = 5,    // ")"
  TOKEN_SIMPLE = 6,   // any other single character
  TOKEN_BUILTIN = 7,  // a builtin token
};

/// A delimiter: NUL-terminated text with its length.
struct Delimiter {
  const char* text;
  int len;
};

extern Delimiter left_quote, right_quote, begin_comment, end_comment;

/// How the engine's bulk copy of text sees each byte under the syntax in
/// force: copied as it is; a parenthesis or comma (plain at top level,
/// structure in arguments); the start of a word of the built-in syntax
/// (continued by builtin_word_part); a byte only the tokenizer may read (a
/// possible quote or comment, NUL); or the start of a word under the word
/// expression (read by scan_expression_text).
enum CopyClass : unsigned char {
  COPY_PLAIN = 0,
  COPY_PAREN = 1,
  COPY_WORD = 2,
  COPY_STOP = 3,
  COPY_EXPR_WORD = 4,
};
extern CopyClass copy_class[256];
extern const bool* const builtin_word_part;
/// Whether copy_class holds COPY_EXPR_WORD.
extern bool expression_words;

/// A word under the word expression, read from bytes at hand.
struct ExprWord {
  const unsigned char* end;  // where its full text, the text output, ends
  const char* text;          // its lookup text
  int len;
  size_t newlines;           // in the full text
};
/// For the engine's bulk copy under a word expression: scans p..e (*e is a
/// NUL) over bytes of class COPY_PLAIN (and COPY_PAREN when parens_plain)
/// and words whose lookup text misses the symbol table's word filter,
/// reading each word from these bytes alone as read_token would.  Returns
/// where it stopped: at e, at a byte of another class, at a word only
/// read_token can read (it may go on past e, holds a NUL, needs more than
/// the expression's automaton, or is a byte alone that read_token gives as
/// a parenthesis or comma), or at a word whose lookup text passes the
/// filter, which is then *word (else word->text is null).  Counts the
/// newlines passed.
const unsigned char* scan_expression_text(const unsigned char* p, const unsigned char* e,
                                          bool parens_plain, size_t* newlines,
                                          ExprWord* word);
/// Whether text that the bulk scans passed as plain (it begins where a
/// token begins) holds a word of more than 8 bytes under the word syntax in
/// force: what makes a refused bulk write a block write (output.h).
bool holds_long_word(const char* text, size_t len);

/// Default quotes and comments; the word syntax from settings.word_regexp.
void tokenizer_init();

/// Reads one token.  Its text lives until the next read_token.  When line is
/// given it receives the line the token began on (not for end and builtin).
TokenKind read_token(TokenData* td, int* line);
TokenKind peek_token_kind();

/// nullptr stands for an absent argument.
void set_quotes(const char* left, const char* right);
void set_comments(const char* begin, const char* end);
void set_word_regexp(const char* regexp);

/// Tests whether the delimiter text t comes next.  consume false: t is
/// peeked whole and given back.  consume true: t is the rest of a delimiter
/// whose first byte was just read; it is consumed on a match.  Bytes read
/// while testing are pushed back when the test fails (or is a peek).
bool match_delimiter(const char* t, bool consume);

/// Releases the token arena and the compiled word expression (end of input).
void tokenizer_release();
