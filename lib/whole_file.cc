#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fatal_signals.h"

namespace {

// The temporary file being written, for the signal-time clean-up: plain
// storage, read in signal context.
char pending_path[PATH_MAX + 16];
volatile sig_atomic_t pending = 0;

void remove_pending() {
  if (pending) {
    unlink(pending_path);
    pending = 0;
  }
}

bool write_all(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Writes and closes fd; false with errno of the first failure.
bool write_and_close(int fd, const char* data, size_t len) {
  bool ok = write_all(fd, data, len);
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  errno = saved;
  return ok;
}

// A descriptor on 0, 1 or 2 would be mistaken for a standard stream by a
// child started while it is open; none is, but the rule holds for every
// file the program opens.
int move_above_std(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

bool write_directly(const char* path, const char* data, size_t len) {
  int fd = move_above_std(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd < 0) return false;
  return write_and_close(fd, data, len);
}

}  // namespace

bool write_whole_file(const char* path, const char* data, size_t len) {
  // A file we may not write keeps failing as it would if opened directly.
  struct stat st;
  bool replaceable = lstat(path, &st) != 0 ? errno == ENOENT
                                           : S_ISREG(st.st_mode) && access(path, W_OK) == 0;
  if (!replaceable) return write_directly(path, data, len);

  if (strlen(path) + sizeof ".XXXXXX" > sizeof pending_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  static bool cleanup_installed = false;
  if (!cleanup_installed) {
    cleanup_installed = true;
    at_fatal_signal(remove_pending);
  }
  block_fatal_signals();
  snprintf(pending_path, sizeof pending_path, "%s.XXXXXX", path);
  int fd = mkostemp(pending_path, O_CLOEXEC);
  if (fd >= 0) pending = 1;
  unblock_fatal_signals();
  fd = move_above_std(fd);
  if (fd < 0) {
    int saved = errno;
    remove_pending();
    errno = saved;
    return false;
  }
  // mkostemp makes the file private; the target gets what a newly created
  // file would get.
  mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0;
  int saved = errno;
  if (ok) {
    ok = write_and_close(fd, data, len);
    saved = errno;
  } else {
    close(fd);
  }
  if (ok && rename(pending_path, path) != 0) {
    ok = false;
    saved = errno;
  }
  if (ok) {
    pending = 0;
  } else {
    remove_pending();
  }
  errno = saved;
  return ok;
}
