// Input stack: files, pushed-back text and builtin tokens, read one character
// at a time from the top block, with the current location and the stack of
// text saved by tqwrap for the end of input.
#pragma once

#include <cstddef>
#include <cstdio>

#include "location.h"
#include "token.h"

class Arena;

constexpr int char_end = 256;      // no input block left
/// Readable bytes after the NUL that ends every block (input_block_span).
constexpr size_t kReadableTail = 7;
constexpr int char_builtin = 257;  // a builtin token is next

/// The current location moves to `to` (a call's, while its expansion is
/// made; a frozen file's, while it is read); returns where it was, to be
/// moved back to.
inline Location input_move_location(Location to) {
  Location was{location_file, location_line};
  location_file = to.file;
  location_line = to.line;
  return was;
}
/// n more lines of the current location read by another reader (the
/// frozen-file reader, which reads its file itself).
inline void input_count_lines(int n) { location_line += n; }

void input_init();

/// Every file is read with read(2) on the stream's descriptor into a buffer
/// of the block; the stream is used for nothing else but closing it when
/// close_at_end is set.  A file that is not closed at its end is standard
/// input, which may be named several times: it is read on from where the
/// previous read stopped, and its end, once met, stays met (a terminal's
/// end-of-file key is pressed once).
void push_input_file(FILE* stream, const char* name, bool close_at_end);
void push_builtin_token(BuiltinHandler handler);
/// Begin pushing text: append to the returned arena's open object, then call
/// push_string_end, which returns the pushed text or nullptr when empty.
/// The location current when the push began is the block's; a pushed block
/// makes it current at once.
Arena* push_string_begin();
const char* push_string_end();
/// push_string_begin for text made from bytes that lie in the top block,
/// already read: the exhausted string blocks at the top stay on the stack
/// (push_string_begin drops them and reuses their memory) until a later
/// push or the reader drops them.
Arena* push_string_begin_keeping_input();

void save_wrapup_text(const char* text);
/// Makes the saved wrap-up text the input; false (and every input resource
/// released) when none was saved.
bool start_wrapup_pass();

/// Bytes at hand in the top block while the current location is
/// established: the unread text of a string block (up to its first NUL) or
/// the rest of the current line of a file (nothing while a bulk step has
/// left that line unmeasured); next == end otherwise.
/// It lets the common read be a pointer bump without a call.  Owned by the
/// input stack: readers only advance next, never past end.
struct InputCursor {
  const unsigned char* next;
  const unsigned char* end;
  // Whether the newlines read count lines: they do in a file, not in
  // pushed text, whose location stays put.
  bool counts_lines;
};
extern InputCursor* input_fast;

int next_char_slow();
int peek_input_slow();

/// The next byte when it comes from the top block without any change of
/// block or line: -1 when the top block has none at hand (nothing consumed).
inline int next_byte_in_block() {
  InputCursor* c = input_fast;
  if (c->next != c->end) return *c->next++;
  return -1;
}

/// Consumes and returns the next character code.
inline int next_char() {
  int c = next_byte_in_block();
  return c >= 0 ? c : next_char_slow();
}
/// The next character code, not consumed.
inline int peek_input() {
  InputCursor* c = input_fast;
  if (c->next != c->end) return *c->next;
  return peek_input_slow();
}
/// Fills td with the builtin token on top (peek_input gave char_builtin) and
/// consumes it.
void init_macro_token(TokenData* td);
/// The next read re-establishes the current location from the top block.
void mark_input_changed();

/// Bulk access for the tokenizer's scans: when input_fast has bytes at hand,
/// *begin and *end delimit them and the result is true.
/// input_consume_bulk(n) then advances past n of them.
inline bool input_bulk_span(const char** begin, const char** end) {
  InputCursor* c = input_fast;
  if (c->next == c->end) return false;
  *begin = reinterpret_cast<const char*>(c->next);
  *end = reinterpret_cast<const char*>(c->end);
  return true;
}
inline void input_consume_bulk(size_t n) { input_fast->next += n; }

/// Bulk access for the engine's copy of plain text: the unread bytes of the
/// top block beyond the current line (a string block up to its first NUL, a
/// file up to the end of its buffer) while the location is
/// established.  False when the top block has none at hand.  The byte at
/// *end is always a readable NUL, so a scan that stops at NUL needs no
/// bounds test of its own, and kReadableTail more bytes after it can be
/// read (their values are any), so that a scan may read eight bytes at a
/// time from anywhere up to *end.
bool input_block_span_slow(const char** begin, const char** end);
/// Where the bytes of input_block_span end while the location is
/// established and the top block offers them; nullptr otherwise.
extern const unsigned char* input_fast_stop;
inline bool input_block_span(const char** begin, const char** end) {
  const unsigned char* stop = input_fast_stop;
  if (stop && input_fast->next != stop) {
    *begin = reinterpret_cast<const char*>(input_fast->next);
    *end = reinterpret_cast<const char*>(stop);
    return true;
  }
  return input_block_span_slow(begin, end);
}
/// Consumes the first n bytes of input_block_span, of which `newlines` are
/// newlines, keeping the line count as reading them one by one would.
void input_consume_block_slow(size_t n, size_t newlines);
inline void input_consume_block(size_t n, size_t newlines) {
  // Bytes without a newline change no line count unless they begin a line
  // not counted yet: most runs between two calls, and every run of a string
  // block without a newline.  The current line of a file may be
  // left unmeasured (end == next, see next_char_slow); the cursor's end
  // then moves along with it.
  InputCursor* c = input_fast;
  if (newlines == 0 &&
      (static_cast<size_t>(c->end - c->next) >= n || c->next[-1] != '\n')) {
    c->next += n;
    if (c->end < c->next) c->end = c->next;
    return;
  }
  input_consume_block_slow(n, newlines);
}
/// Whether the newlines consumed from the bytes of input_block_span count
/// lines (input_consume_block may be given any count where they do not).
inline bool input_counts_lines() { return input_fast->counts_lines; }

/// When the top block is pushed text read to its end: drops it, makes the
/// block below current (location included) and returns true.
bool input_drop_finished_string();

/// Standard input's descriptor offset, when it is seekable, put back to the
/// first byte not consumed, and what was read ahead dropped: a child
/// process, or whoever reads the file after us, reads on from there.  A
/// pipe or terminal is left alone.  False (errno set) when the seek fails.
bool reposition_standard_input();
/// Whether a read of standard input has failed (reported at exit when it is
/// closed).
bool standard_input_failed();

/// Tests that run the program more than once in one process: closes the files
/// still being read (not standard input) and frees the input stack.
void input_reset_for_testing();
