// Output: the current output (standard output, a numbered diversion held in
// memory or in a temporary file, or nowhere), sync lines, and the diversion
// operations that switch, insert and copy out diversions.
#pragma once

#include <cstddef>
#include <cstdio>

#include "text_helpers.h"

class Arena;

/// Source line the output is on, as far as sync lines know; -1 makes the next
/// sync line name the file.  The input stack resets it on file changes.
extern int output_line;

/// Start-up: output goes to standard output; no diversion exists.
void init_output();
/// -s: sync lines on or off from the next emitted text on.
void set_synclines(bool on);
bool synclines_on();

/// Appends bytes to the current output (nothing when output is discarded).
void output_text(const char* text, size_t len);
/// One byte; the caller makes sure output is not discarded.
void output_char(char c);
/// Top-level text copied in bulk, for the engine: written as its tokens
/// would have been, with a failed write left to the end of the run unless
/// long_token says it held a token that emit_text would have written as a
/// block (those fail at once).  No sync lines.
void emit_plain_run_slow(const char* text, size_t len, bool long_token);
/// The stream the current output goes to, when it is one (output_state.h
/// owns it); read here for the inline path below.
extern FILE* output_file;
inline void emit_plain_run(const char* text, size_t len, bool long_token) {
#ifdef __GLIBC__
  // Most runs are the few bytes between two calls, and most of the cost
  // of a library block write is its bookkeeping: while the stream's buffer
  // has room they go there directly, the way putc_unlocked puts a byte.  A
  // line-buffered or unbuffered stream never shows room there.
  FILE* f = output_file;
  if (f && len <= 16 && static_cast<size_t>(f->_IO_write_end - f->_IO_write_ptr) >= len) {
    copy_short(f->_IO_write_ptr, text, len);
    f->_IO_write_ptr += len;
    return;
  }
#endif
  emit_plain_run_slow(text, len, long_token);
}
/// The engine's entry: with a target arena the bytes go there; otherwise to
/// the current output, with sync lines when they are on.
void emit_text(Arena* target, const char* text, size_t len, int line);

/// Makes diversion n current (negative: discard output).
void make_diversion(int n);
/// The number of the current diversion (what divnum expands to).
int current_diversion();
/// Inserts diversion n when it exists, is positive and is not current.
void undivert_number(int n);
/// Inserts every diversion but the current one, in increasing order.
void undivert_others();
/// Copies an open file to the current output, without rescanning.
void copy_file_to_output(FILE* stream);
/// Last step of a normal run: releases the diversions and their files.
void finish_output();

/// Frozen-file writer: writes every diversion as D directives to `frozen`
/// (emptying the diversion set), and a trailing D directive that restores the
/// current diversion when needed.
void dump_diversions(FILE* frozen);

/// --interactive: standard output unbuffered and SIGINT ignored.
void set_output_unbuffered();
