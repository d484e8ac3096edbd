#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "close_stream.h"
#include "diagnostics.h"
#include "input.h"
#include "output.h"

namespace {

// Set once the at-exit work has closed standard output: descriptor 1 may then
// belong to some other file, so messages must not flush the stream.
bool stdout_closed = false;

void flush_before_message() {
  if (!stdout_closed && fcntl(1, F_GETFL) != -1) flush_standard_output();
}

void close_standard_streams() {
  // Give back input that was read ahead but not consumed, so that whoever
  // reads the same file after us starts where we stopped.  A failed read
  // counts as a failed close, as a stream's error indicator would.
  bool input_failed = false;
  int input_errno = 0;
  if (!reposition_standard_input()) {
    input_failed = true;
    input_errno = errno;
  }
  bool read_failed = standard_input_failed();
  errno = 0;
  bool close_failed = fclose(stdin) != 0 && errno != EBADF;
  if (read_failed || close_failed) {
    input_failed = true;
    input_errno = errno;
  }
  if (input_failed) diag_plain(0, input_errno, "error closing file");

  int out = close_standard_output();
  int out_errno = errno;
  stdout_closed = true;
  if (out != 0) {
    diag_plain(0, out_errno, "write error");
    _exit(failure_status);
  }
  if (close_stream(stderr) != 0) _exit(failure_status);
  if (input_failed) _exit(failure_status);
}

}  // namespace

void install_standard_streams() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  atexit(close_standard_streams);
  set_message_prelude(flush_before_message);
}

void fail_at_exit() {
  if (close_standard_output() != 0) diag_plain(0, errno, "write error");
  stdout_closed = true;
  fflush(stderr);
  _exit(failure_status);
}
