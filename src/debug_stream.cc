// Debug flags and the debug stream: where debug and trace lines go, the
// common prefix of debug lines, and flushing every stream at once.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "descriptors.h"
#include "diagnostics.h"
#include "input.h"
#include "output.h"
#include "tracing.h"

int debug_flags = 0;

namespace {

FILE* debug = stderr;  // nullptr: debug output is discarded

bool is_debug_file(FILE* f) { return f && f != stdout && f != stderr; }

void close_debug_file(FILE* f) {
  if (close_stream(f) != 0) report_error(errno, "error writing to debug stream");
}

// Debug text that lands in the same file as standard output must go
// through standard output, or the two would come out of order.
bool same_file_as_stdout(FILE* f) {
  struct stat out, other;
  if (fstat(1, &out) != 0 || fstat(fileno(f), &other) != 0) return false;
  return out.st_dev == other.st_dev && out.st_ino == other.st_ino && out.st_ino != 0;
}

// A debug file must not take one of the standard descriptors: a child
// process or a later reopen of a standard stream would write into it.
FILE* open_debug_file(const char* name) {
  int fd = move_above_std(open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "a");
  if (!f) {
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return f;
}

}  // namespace

int decode_debug_flags(const char* text) {
  if (!text || !*text) {
    trace_discard_line();
    return DEBUG_DEFAULT;
  }
  int flags = 0;
  for (const char* p = text; *p; p++) {
    switch (*p) {
      case 'a': flags |= DEBUG_ARGS; break;
      case 'e': flags |= DEBUG_EXPANSION; break;
      case 'q': flags |= DEBUG_QUOTE; break;
      case 't': flags |= DEBUG_TRACE_ALL; break;
      case 'l': flags |= DEBUG_LINE; break;
      case 'f': flags |= DEBUG_FILE; break;
      case 'p': flags |= DEBUG_PATH; break;
      case 'c': flags |= DEBUG_CALL; break;
      case 'i': flags |= DEBUG_INPUT; break;
      case 'x': flags |= DEBUG_CALL_ID; break;
      case 'V': flags |= DEBUG_ALL; break;
      default: return -1;
    }
  }
  // A line begun under the old flags must not be finished under the new ones.
  trace_discard_line();
  return flags;
}

FILE* debug_stream() {
  // The program's output waiting in its own buffer comes first; the stdio
  // stream's text goes out before that buffer's next bytes.
  if (debug == stdout) flush_standard_output();
  return debug;
}

void set_debug_stream(FILE* stream) {
  if (is_debug_file(debug)) close_debug_file(debug);
  debug = stream;
  if (stream && stream != stdout && same_file_as_stdout(stream)) {
    if (stream != stderr) close_debug_file(stream);
    debug = stdout;
  }
}

bool set_debug_file(const char* name) {
  if (!name) {
    set_debug_stream(stderr);
    return true;
  }
  if (!*name) {
    if (is_debug_file(debug)) close_debug_file(debug);
    debug = nullptr;
    return true;
  }
  FILE* f = open_debug_file(name);
  if (!f) return false;
  set_debug_stream(f);
  return true;
}

void debug_message(const char* format, ...) {
  FILE* debug = debug_stream();
  if (!debug) return;
  xfprintf(debug, "tqdebug:");
  if (location_line != 0) {
    if (debug_flags & DEBUG_FILE) xfprintf(debug, "%s:", location_file);
    if (debug_flags & DEBUG_LINE) xfprintf(debug, "%d:", location_line);
  }
  putc(' ', debug);
  va_list args;
  va_start(args, format);
  xvfprintf(debug, format, args);
  va_end(args);
  putc('\n', debug);
}

void flush_all_output() {
  flush_standard_output();
  fflush(stderr);
  if (is_debug_file(debug)) fflush(debug);
  // A child started after this reads standard input on from where we
  // stopped consuming it, not from where our buffer happens to end.
  reposition_standard_input();
}

void debug_stream_reset_for_testing() {
  if (is_debug_file(debug)) fclose(debug);
  debug = stderr;
  debug_flags = 0;
}
