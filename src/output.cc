// The current output and sync lines.  Every byte of the result passes
// through output_text or output_char; the per-byte path costs two tests and
// no call in the common case.
#include "output.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "arena.h"
#include "diagnostics.h"
#include "input.h"
#include "output_state.h"
#include "text_helpers.h"

int output_line = 0;

// Usable before init_output: output goes to standard output.
Diversion div0{nullptr, stdout, nullptr, 0, 0, 0};
Diversion* output_diversion = &div0;
FILE* output_file = stdout;
char* output_cursor = nullptr;
int output_room = 0;

namespace {

bool synclines = false;
bool at_output_line_start = true;

// Errors of single-byte writes show up in the stream's error indicator and
// are checked where the stream is flushed or closed.
inline void put_byte(char c) {
  if (output_file) {
    putc_unlocked(static_cast<unsigned char>(c), output_file);
    return;
  }
  if (output_room <= 0) {
    grow_output_buffer(1);
    if (output_file) {
      putc_unlocked(static_cast<unsigned char>(c), output_file);
      return;
    }
  }
  *output_cursor++ = c;
  output_room--;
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

void init_output() {
  init_diversions();
  div0 = Diversion{};
  div0.stream = stdout;
  output_diversion = &div0;
  output_file = stdout;
  output_cursor = nullptr;
  output_room = 0;
  output_line = 0;
  at_output_line_start = true;
}

void set_synclines(bool on) { synclines = on; }

bool synclines_on() { return synclines; }

void output_text(const char* text, size_t len) {
  if (len == 0 || !output_diversion) return;
  if (!output_file && static_cast<size_t>(output_room) < len)
    grow_output_buffer(static_cast<int>(len));
  if (output_file) {
    if (fwrite_unlocked(text, 1, len, output_file) != len)
      diag_fatal(errno, "ERROR: copying inserted file");
    return;
  }
  memcpy(output_cursor, text, len);
  output_cursor += len;
  output_room -= static_cast<int>(len);
}

void output_char(char c) { put_byte(c); }

void emit_plain_run_slow(const char* text, size_t len, bool long_token) {
  if (len == 0 || !output_diversion) return;
  if (!output_file && static_cast<size_t>(output_room) < len)
    grow_output_buffer(static_cast<int>(len));
  if (FILE* f = output_file) {
#ifdef __GLIBC__
    // As in emit_plain_run, for longer runs.
    if (static_cast<size_t>(f->_IO_write_end - f->_IO_write_ptr) >= len) {
      if (len <= 16)
        copy_short(f->_IO_write_ptr, text, len);
      else
        memcpy(f->_IO_write_ptr, text, len);
      f->_IO_write_ptr += len;
      return;
    }
#endif
    if (fwrite_unlocked(text, 1, len, f) != len && long_token)
      diag_fatal(errno, "ERROR: copying inserted file");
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
  if (!synclines) {
    if (len <= 8) {
      for (size_t i = 0; i < len; i++) put_byte(text[i]);
    } else {
      output_text(text, len);
    }
    return;
  }
  if (at_output_line_start) {
    at_output_line_start = false;
    output_line++;
    if (output_line != line) {
      write_sync_line(line);
      output_line = line;
    }
  }
  for (size_t i = 0; i < len; i++) {
    if (at_output_line_start) {
      at_output_line_start = false;
      output_line++;
    }
    put_byte(text[i]);
    if (text[i] == '\n') at_output_line_start = true;
  }
}

void set_output_unbuffered() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  signal(SIGINT, SIG_IGN);
}
