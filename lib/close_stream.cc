/*
 * Samples pending output and the error flag first, since the stream cannot be queried once fclose
 * has run.
 */
#include "close_stream.h"

#include <cerrno>
#include <stdio_ext.h>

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
