// Input stack: files, pushed-back text and builtin tokens, read one character
// at a time from the top block, with the current location and the stack of
// text saved by tqwrap for the end of input.
#pragma once

#include <cstdio>

#include "token.h"

class Arena;

constexpr int char_end = 256;      // no input block left
constexpr int char_builtin = 257;  // a builtin token is next

/// Current location: file name (never null; "" for none) and line (0: none).
extern const char* location_file;
extern int location_line;

void input_init();

void push_input_file(FILE* stream, const char* name, bool close_at_end);
void push_builtin_token(BuiltinHandler handler);
/// Begin pushing text: append to the returned arena's open object, then call
/// push_string_end, which returns the pushed text or nullptr when empty.
Arena* push_string_begin();
const char* push_string_end();

void save_wrapup_text(const char* text);
/// Makes the saved wrap-up text the input; false (and every input resource
/// released) when none was saved.
bool start_wrapup_pass();

int next_char();
int peek_input();
void init_macro_token(TokenData* td);
void mark_input_changed();

/// Bulk access for the tokenizer's quoted-string scan: when the top block is
/// a string block with bytes left and the location is current, *begin and
/// *end delimit its unread bytes (up to, not including, the first NUL) and the
/// result is true.  input_consume_bulk(n) then advances past n of them.
bool input_bulk_span(const char** begin, const char** end);
void input_consume_bulk(size_t n);
