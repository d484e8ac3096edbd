// Tokenizer: turns the character stream of the input stack into words,
// quoted strings, comments, punctuation and builtin tokens, under the quote,
// comment and word syntax that the user can change at run time.
#pragma once

#include "token.h"

/// A delimiter: NUL-terminated text with its length.
struct Delimiter {
  const char* text;
  int len;
};

extern Delimiter left_quote, right_quote, begin_comment, end_comment;

/// Default quotes and comments; the word syntax from settings.word_regexp
/// (the word syntax itself is the scanner's, scanner.h).
void tokenizer_init();

/// Reads one token.  Its text lives until the next read_token.  When line is
/// given it receives the line the token began on (not for end and builtin).
TokenKind read_token(TokenData* td, int* line);
TokenKind peek_token_kind();

/// nullptr stands for an absent argument.
void set_quotes(const char* left, const char* right);
void set_comments(const char* begin, const char* end);

/// Tests whether the delimiter text t comes next.  consume false: t is
/// peeked whole and given back.  consume true: t is the rest of a delimiter
/// whose first byte was just read; it is consumed on a match.  Bytes read
/// while testing are pushed back when the test fails (or is a peek).
bool match_delimiter(const char* t, bool consume);

/// Releases the token arena and the compiled word expression (end of input).
void tokenizer_release();

/// Tests that run the program more than once in one process: frees the token
/// text and the delimiters' copies, back to the default delimiters.
void tokenizer_reset_for_testing();
