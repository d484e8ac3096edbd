// Sends standard output to a temporary file for the lifetime of a test step,
// so that what the program writes there can be compared byte for byte.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

#include "output.h"

/// Everything a stream's file holds, read from its start.
inline std::string read_whole_stream(FILE* f) {
  std::string text;
  rewind(f);
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  return text;
}

class StdoutCapture {
 public:
  StdoutCapture() : file_(tmpfile()) {
    flush_standard_output();
    saved_fd_ = dup(1);
    dup2(fileno(file_), 1);
  }
  ~StdoutCapture() {
    if (saved_fd_ >= 0) finish();
    fclose(file_);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  /// Restores standard output and returns everything written meanwhile.
  std::string finish() {
    flush_standard_output();
    dup2(saved_fd_, 1);
    close(saved_fd_);
    saved_fd_ = -1;
    return read_whole_stream(file_);
  }

 private:
  FILE* file_;
  int saved_fd_ = -1;
};
