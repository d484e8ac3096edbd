// Output: the current output (standard output, a numbered diversion held in
// memory or in a temporary file, or nowhere), sync lines, and the diversion
// operations that switch, insert and copy out diversions.
#pragma once

#include <cstddef>
#include <cstdio>

#include "short_bytes.h"

class Arena;

/// Source line the output is on, as far as sync lines know.  Written here
/// alone; the others ask for output_needs_file_name.
extern int output_line;
/// The next sync line names the file (the input went on in another file,
/// or the output in another diversion).
void output_needs_file_name();

/// Start-up: output goes to standard output; no diversion exists.
void init_output();
/// -s: sync lines on or off from the next emitted text on.
void set_synclines(bool on);
bool synclines_on();

/// Writes and their failures.  Standard output has a buffer of our own:
/// while diversion 0 is current, output_cursor and output_room point into
/// it, so a byte or a short text costs a pointer bump, as for a diversion
/// in memory.  The bytes reach the descriptor when the buffer is full, at
/// flush_standard_output and at exit; a block of kDirectWrite bytes or more
/// goes there at once, after the bytes buffered before it, and under
/// --interactive every write does.  When the system refuses bytes, the
/// write that was sending them decides (a diversion's temporary file
/// follows the same rule through its stream):
///   - a block write ends the run at once with "ERROR: copying inserted
///     file": output_text (a token of more than 8 bytes, an inserted file
///     or diversion), and a bulk run of emit_plain_run that holds a word of
///     more than 8 bytes, which emit_text would have written as a block;
///   - every other write (single bytes, sync lines, bulk runs of shorter
///     tokens, flushes) is a byte write: the failure is remembered and
///     reported at exit as "write error".
constexpr size_t kDirectWrite = 4096;

/// Appends bytes to the current output (nothing when output is discarded).
void output_text(const char* text, size_t len);
/// One byte; the caller makes sure output is not discarded.
void output_char(char c);
/// Top-level text copied in bulk by the engine, written as its tokens would
/// have been (see above).  No sync lines.
void emit_plain_run_slow(const char* text, size_t len);
/// The fill point and free room of the current output's buffer, when it
/// has one (output_state.h owns them); read here for the inline path.
extern char* output_cursor;
extern int output_room;
inline void emit_plain_run(const char* text, size_t len) {
  // Most runs are the few bytes between two calls.
  if (len <= 16 && static_cast<size_t>(output_room) >= len) {
    copy_short(output_cursor, text, len);
    output_cursor += len;
    output_room -= static_cast<int>(len);
    return;
  }
  emit_plain_run_slow(text, len);
}
/// Sends what standard output's buffer holds to the descriptor (a refusal
/// is a byte write's).  For diagnostics, flush_all_output, other writers of
/// descriptor 1 and reads that may wait for a person typing.
void flush_standard_output();
/// The at-exit close of standard output: flushes and closes it; 0, or -1
/// with errno (0 when only an earlier write failed) when a write failed or
/// the close failed for another reason than a descriptor closed by the user
/// with nothing to write.
int close_standard_output();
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

/// --interactive: every write to standard output goes out at once, and
/// SIGINT is ignored.
void set_output_unbuffered();

/// Tests that run the program more than once in one process: drops what
/// standard output's buffer holds (flush it first to keep it) and returns to
/// the state at start-up.  The diversions are reset on their own.
void output_reset_for_testing();
/// Frees every diversion and its text (spilled diversions aside: a run that
/// spills is never repeated in one process).
void diversions_reset_for_testing();
/// Removes the spill files' directory and frees the file name buffer.
void spill_files_reset_for_testing();
