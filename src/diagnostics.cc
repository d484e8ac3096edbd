#include "diagnostics.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>

#include "input.h"
#include "settings.h"
#include "unimplemented.h"

int run_status = 0;
int diag_warning_status = 0;
int failure_status = 1;

namespace {

const char* invocation = "tq";
const char* short_program = "tq";

bool stdout_is_open() { return fcntl(1, F_GETFL) != -1; }

void write_message(bool located, const char* file, int line, int errnum,
                   const char* format, va_list args) {
  if (stdout_is_open()) fflush(stdout);
  fprintf(stderr, "%s:", short_program);
  if (located && line != 0)
    fprintf(stderr, "%s:%u: ", file, static_cast<unsigned>(line));
  else
    fputc(' ', stderr);
  vfprintf(stderr, format, args);
  if (errnum) {
    char buf[1024];
    const char* text = strerror_r(errnum, buf, sizeof buf);
    fprintf(stderr, ": %s", text && *text ? text : "Unknown system error");
  }
  fputc('\n', stderr);
  fflush(stderr);
}

void after_report(int status) {
  if (status) exit(status);
  if (settings.fatal_warnings && run_status == 0) run_status = 1;
}

}  // namespace

void set_program_names(const char* argv0) {
  invocation = argv0;
  const char* slash = strrchr(argv0, '/');
  short_program = slash ? slash + 1 : argv0;
  if (slash && slash - argv0 >= 6 && strncmp(slash - 6, "/.libs", 6) == 0) {
    if (strncmp(short_program, "lt-", 3) == 0) short_program += 3;
    invocation = short_program;
  }
}

const char* invocation_name() { return invocation; }
const char* short_name() { return short_program; }

void diag_report(int status, int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, location_file, location_line, errnum, format, args);
  va_end(args);
  after_report(status);
}

void diag_report_at(int status, int errnum, const char* file, int line,
                    const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, file, line, errnum, format, args);
  va_end(args);
  after_report(status);
}

void diag_fatal(int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, location_file, location_line, errnum, format, args);
  va_end(args);
  exit(1);
}

void diag_fatal_at(int errnum, const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, file, line, errnum, format, args);
  va_end(args);
  exit(1);
}

void diag_plain(int status, int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(false, nullptr, 0, errnum, format, args);
  va_end(args);
  if (status) exit(status);
}

void report_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, location_file, location_line, 0, format, args);
  va_end(args);
  after_report(diag_warning_status);
}

void report_warning_errno(int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, location_file, location_line, errnum, format, args);
  va_end(args);
  after_report(diag_warning_status);
}

void report_error(int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, location_file, location_line, errnum, format, args);
  va_end(args);
  after_report(diag_warning_status);
  run_status = 1;
}

void internal_error(const char* text) {
  report_warning("INTERNAL ERROR: %s", text);
  abort();
}

void memory_exhausted() {
  diag_plain(failure_status, 0, "memory exhausted");
  exit(failure_status);
}

void* xmalloc(size_t n) {
  void* p = malloc(n ? n : 1);
  if (!p) memory_exhausted();
  return p;
}

void* xrealloc(void* p, size_t n) {
  void* q = realloc(p, n ? n : 1);
  if (!q) memory_exhausted();
  return q;
}

char* xstrdup(const char* s) { return xmemdup0(s, strlen(s)); }

char* xmemdup0(const char* p, size_t n) {
  char* q = static_cast<char*>(xmalloc(n + 1));
  if (n) memcpy(q, p, n);
  q[n] = '\0';
  return q;
}

int xvfprintf(FILE* stream, const char* format, va_list args) {
  int r = vfprintf(stream, format, args);
  if (r < 0 && !ferror(stream))
    diag_plain(failure_status, errno, "cannot perform formatted output");
  return r;
}

int xfprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = xvfprintf(stream, format, args);
  va_end(args);
  return r;
}

int close_stream(FILE* stream) {
  bool some_pending = __fpending(stream) != 0;
  bool prev_fail = ferror(stream) != 0;
  bool fclose_fail = fclose(stream) != 0;
  if (prev_fail || (fclose_fail && (some_pending || errno != EBADF))) {
    if (!fclose_fail) errno = 0;
    return -1;
  }
  return 0;
}

void install_exit_handling() {}
bool install_fatal_signal_handling() { return false; }
