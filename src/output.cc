// The current output and sync lines.  Every byte of the result passes
// through output_text, output_char or emit_plain_run; the per-byte path
// costs one test and no call in the common case.
#include "output.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdio_ext.h>
#include <unistd.h>

#include "arena.h"
#include "diagnostics.h"
#include "location.h"
#include "output_state.h"
#include "scanner.h"

int output_line = 0;

namespace {

// Large enough that the write calls vanish next to the copying.
constexpr size_t kStandardOutputSize = 64 * 1024;
char standard_output_data[kStandardOutputSize];

}  // namespace

// Usable before init_output: output goes to standard output.
Diversion div0{};
Diversion* output_diversion = &div0;
FILE* output_file = nullptr;
char* output_cursor = standard_output_data;
int output_room = kStandardOutputSize;

namespace {

// Standard output's buffer.  While diversion 0 is current, output_cursor is
// its fill point; otherwise fill is.
struct StandardOutput {
  char* const data = standard_output_data;
  char* fill = standard_output_data;
  size_t capacity = kStandardOutputSize;  // 0 under --interactive
  bool attached = true;  // output_cursor and output_room show the buffer
  bool failed = false;   // the system has refused bytes
};

// The output module's state, beside the current output (output_state.h).
struct Output {
  StandardOutput standard;
  bool synclines = false;
  bool at_output_line_start = true;
};
Output O;

enum WriteKind { BYTE_WRITE, BLOCK_WRITE, RUN_WRITE };

// The one rule for refused writes (output.h): a block write ends the run;
// a byte write is left for the close (standard output's at exit, a spill
// file's error indicator when it is flushed).
void write_refused(WriteKind kind, const char* text, size_t len) {
  int saved = errno;
  if (kind == BLOCK_WRITE || (kind == RUN_WRITE && holds_long_word(text, len)))
    diag_fatal(saved, "ERROR: copying inserted file");
  errno = saved;
}

void standard_output_refused(WriteKind kind, const char* text, size_t len) {
  O.standard.failed = true;
  write_refused(kind, text, len);
}

bool write_all(const char* p, size_t len) {
  while (len > 0) {
    ssize_t n = write(1, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

void expose_buffer() {
  output_cursor = O.standard.fill;
  const StandardOutput& o = O.standard;
  output_room = static_cast<int>(o.capacity - static_cast<size_t>(o.fill - o.data));
}

// Sends the buffered bytes, after what stdio holds for descriptor 1 (the
// help texts, debug text when the debug stream is standard output, which
// comes before ours: see flush_standard_output's callers).  The bytes are
// dropped even when refused, as a stream drops them.  False with errno set
// on a refusal.
bool drain() {
  if (O.standard.attached) O.standard.fill = output_cursor;
  bool ok = fflush(stdout) == 0;
  int saved = errno;
  size_t n = static_cast<size_t>(O.standard.fill - O.standard.data);
  if (n > 0 && !write_all(O.standard.data, n)) {
    ok = false;
    saved = errno;
  }
  O.standard.fill = O.standard.data;
  if (O.standard.attached) expose_buffer();
  errno = saved;
  return ok;
}

// Every write to standard output that does not fit into the free room.
void write_standard_output(const char* text, size_t len, WriteKind kind) {
  if (O.standard.attached) O.standard.fill = output_cursor;
  if (len >= kDirectWrite || O.standard.capacity == 0) {
    if (!drain() || !write_all(text, len)) standard_output_refused(kind, text, len);
    return;
  }
  const char* p = text;
  const size_t total = len;
  size_t room = O.standard.capacity - static_cast<size_t>(O.standard.fill - O.standard.data);
  while (len > room) {
    memcpy(O.standard.fill, p, room);
    O.standard.fill += room;
    if (O.standard.attached) expose_buffer();  // what drain takes the fill from
    p += room;
    len -= room;
    if (!drain()) standard_output_refused(kind, text, total);
    room = O.standard.capacity;
  }
  memcpy(O.standard.fill, p, len);
  O.standard.fill += len;
  if (O.standard.attached) expose_buffer();
}

bool standard_output_current() { return O.standard.attached; }

void put_byte_slow(char c) {
  if (output_file) {
    putc_unlocked(static_cast<unsigned char>(c), output_file);
    return;
  }
  if (standard_output_current()) {
    write_standard_output(&c, 1, BYTE_WRITE);
    return;
  }
  grow_output_buffer(1);
  if (output_file) {
    putc_unlocked(static_cast<unsigned char>(c), output_file);
    return;
  }
  *output_cursor++ = c;
  output_room--;
}

// Errors of single-byte writes to a stream show up in its error indicator
// and are checked where the stream is flushed or closed.
inline void put_byte(char c) {
  if (output_room > 0) {
    *output_cursor++ = c;
    output_room--;
    return;
  }
  put_byte_slow(c);
}

void put_decimal(int value) {
  char digits[12];
  int n = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value)
                                 : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) put_byte('-');
  while (n) put_byte(digits[--n]);
}

// "#line N" and, right after a reset of output_line, the quoted file name.
void write_sync_line(int line) {
  for (const char* p = "#line "; *p; p++) put_byte(*p);
  put_decimal(line);
  if (output_line <= 0 && location_file[0] != '\0') {
    put_byte(' ');
    put_byte('"');
    for (const char* p = location_file; *p; p++) put_byte(*p);
    put_byte('"');
  }
  put_byte('\n');
}

}  // namespace

void attach_standard_output() {
  O.standard.attached = true;
  expose_buffer();
}

void detach_standard_output() {
  if (!O.standard.attached) return;
  O.standard.fill = output_cursor;
  O.standard.attached = false;
  output_cursor = nullptr;
  output_room = 0;
}

void flush_standard_output() {
  if (!drain()) standard_output_refused(BYTE_WRITE, nullptr, 0);
}

int close_standard_output() {
  if (O.standard.attached) O.standard.fill = output_cursor;
  bool some_pending = O.standard.fill != O.standard.data || __fpending(stdout) != 0;
  bool prev_fail = O.standard.failed || ferror(stdout);
  bool close_fail = !drain();
  int close_errno = errno;
  if (fclose(stdout) != 0 && !close_fail) {
    close_fail = true;
    close_errno = errno;
  }
  detach_standard_output();
  O.standard.capacity = 0;  // nothing is buffered after the close
  if (prev_fail || (close_fail && (some_pending || close_errno != EBADF))) {
    errno = close_fail ? close_errno : 0;
    return -1;
  }
  return 0;
}

void init_output() {
  init_diversions();
  div0 = Diversion{};
  output_diversion = &div0;
  output_file = nullptr;
  O.standard.fill = O.standard.data;
  O.standard.capacity = kStandardOutputSize;
  O.standard.failed = false;
  attach_standard_output();
  output_line = 0;
  O.at_output_line_start = true;
}

void output_needs_file_name() { output_line = -1; }

void set_output_diversion(Diversion* d) { output_diversion = d; }

void set_output_buffer(char* cursor, int room) {
  output_cursor = cursor;
  output_room = room;
}

void set_output_stream(FILE* stream) { output_file = stream; }

void set_synclines(bool on) { O.synclines = on; }

bool synclines_on() { return O.synclines; }

void output_text(const char* text, size_t len) {
  if (len == 0 || !output_diversion) return;
  if (len < kDirectWrite && static_cast<size_t>(output_room) >= len) {
    memcpy(output_cursor, text, len);
    output_cursor += len;
    output_room -= static_cast<int>(len);
    return;
  }
  if (standard_output_current()) {
    write_standard_output(text, len, BLOCK_WRITE);
    return;
  }
  if (!output_file && static_cast<size_t>(output_room) < len)
    grow_output_buffer(static_cast<int>(len));
  if (output_file) {
    if (fwrite(text, 1, len, output_file) != len) write_refused(BLOCK_WRITE, text, len);
    return;
  }
  memcpy(output_cursor, text, len);
  output_cursor += len;
  output_room -= static_cast<int>(len);
}

void output_char(char c) { put_byte(c); }

void emit_plain_run_slow(const char* text, size_t len) {
  if (len == 0 || !output_diversion) return;
  // A long run goes to standard output without a copy.
  if (static_cast<size_t>(output_room) >= len && (len < kDirectWrite || !O.standard.attached)) {
    memcpy(output_cursor, text, len);
    output_cursor += len;
    output_room -= static_cast<int>(len);
    return;
  }
  if (standard_output_current()) {
    write_standard_output(text, len, RUN_WRITE);
    return;
  }
  if (!output_file) grow_output_buffer(static_cast<int>(len));
  if (output_file) {
    if (fwrite(text, 1, len, output_file) != len) write_refused(RUN_WRITE, text, len);
    return;
  }
  memcpy(output_cursor, text, len);
  output_cursor += len;
  output_room -= static_cast<int>(len);
}

void emit_text(Arena* target, const char* text, size_t len, int line) {
  if (target) {
    target->grow(text, len);
    return;
  }
  if (!output_diversion) return;
  if (!O.synclines) {
    if (len <= 8) {
      for (size_t i = 0; i < len; i++) put_byte(text[i]);
    } else {
      output_text(text, len);
    }
    return;
  }
  if (O.at_output_line_start) {
    O.at_output_line_start = false;
    output_line++;
    if (output_line != line) {
      write_sync_line(line);
      output_line = line;
    }
  }
  for (size_t i = 0; i < len; i++) {
    if (O.at_output_line_start) {
      O.at_output_line_start = false;
      output_line++;
    }
    put_byte(text[i]);
    if (text[i] == '\n') O.at_output_line_start = true;
  }
}

void set_output_unbuffered() {
  flush_standard_output();
  O.standard.capacity = 0;
  if (O.standard.attached) expose_buffer();
  signal(SIGINT, SIG_IGN);
}

void output_reset_for_testing() {
  O.~Output();
  new (&O) Output();
  div0 = Diversion{};
  output_diversion = &div0;
  output_file = nullptr;
  output_cursor = standard_output_data;
  output_room = kStandardOutputSize;
  output_line = 0;
}
