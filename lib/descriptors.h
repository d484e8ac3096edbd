// Descriptors of our own files stay off 0, 1 and 2: a child started while one
// is open, or a later reopen of a standard stream, would take it for a
// standard stream.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

/// Returns fd when it is negative or above 2; otherwise a close-on-exec
/// duplicate above 2, with fd closed (-1 with errno when no duplicate can be
/// made: fd is closed all the same).
inline int move_above_std(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}
