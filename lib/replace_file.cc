#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "failures.h"
#include "fatal_signals.h"

namespace {

// The replacement in progress.  Plain storage: the signal-time clean-up
// reads it.
struct Replacement {
  char temp[PATH_MAX + 32];    // the temporary file, while pending
  char target[PATH_MAX + 32];  // the real file it is renamed to
  volatile sig_atomic_t pending = 0;
  bool cleanup_installed = false;
};

Replacement current;

void remove_pending() {
  if (current.pending) {
    unlink(current.temp);
    current.pending = 0;
  }
}

void drop_pending() {
  int saved = errno;
  remove_pending();
  errno = saved;
}

// Gives the file the owner and group of old, as far as we may: only a
// privileged process can give a file away, but any may pick one of its own
// groups.  True when both match afterwards.
bool take_owner(int fd, const struct stat* old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if (now.st_uid == old->st_uid && now.st_gid == old->st_gid) return true;
  if (fchown(fd, old->st_uid, old->st_gid) == 0) return true;
  return now.st_uid == old->st_uid && fchown(fd, static_cast<uid_t>(-1), old->st_gid) == 0;
}

// A descriptor on 0, 1 or 2 would later be mistaken for a standard stream.
int move_above_std(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

// Creates a fresh file next to path.  It starts private to us; for an
// existing target (old != nullptr) it then takes the target's owner, group
// and permissions, and fails when the owner or group cannot be given to it.
// Returns the descriptor, or -1 when that is not possible (the caller then
// writes the target in place).
int create_temp_beside(const char* path, const struct stat* old) {
  size_t len = strlen(path);
  if (len + 16 > sizeof current.temp) return -1;
  if (!current.cleanup_installed) {
    current.cleanup_installed = true;
    atexit(remove_pending);
    at_fatal_signal(remove_pending);
  }
  unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                       static_cast<unsigned long>(time(nullptr));
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; attempt++) {
    char suffix[8];
    unsigned long v = seed + static_cast<unsigned long>(attempt) * 7919UL;
    for (int i = 0; i < 6; i++) {
      suffix[i] = kLetters[v % 36];
      v /= 36;
    }
    suffix[6] = '\0';
    block_fatal_signals();
    snprintf(current.temp, sizeof current.temp, "%s.%s~", path, suffix);
    int fd = open(current.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666);
    int open_errno = errno;
    if (fd >= 0) current.pending = 1;
    unblock_fatal_signals();
    if (fd >= 0) {
      // The owner first: a change of owner clears the set-id bits.
      if (old && (!take_owner(fd, old) || fchmod(fd, old->st_mode & 07777) != 0)) {
        close(fd);
        drop_pending();
        return -1;
      }
      return move_above_std(fd);
    }
    if (open_errno != EEXIST) return -1;
    seed = seed * 6364136223846793005UL + 1442695040888963407UL;
  }
  return -1;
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

}  // namespace

ReplaceStart replace_file_begin(const char* path) {
  if (current.pending) support_inconsistency("a file replacement is already in progress");
  // realpath only resolves a name that exists.  A new name gets a
  // temporary file too; a link to a missing file is written through, which
  // creates the file it names.
  char* real = realpath(path, nullptr);
  const char* target = real ? real : path;
  struct stat st;
  int fd = -1;
  if (!real) {
    if (lstat(path, &st) != 0 && errno == ENOENT) fd = create_temp_beside(path, nullptr);
  } else if (stat(target, &st) != 0) {
    // Gone since: written in place.
  } else if (S_ISREG(st.st_mode) && st.st_nlink == 1 && access(target, W_OK) == 0) {
    fd = create_temp_beside(target, &st);
  }
  ReplaceStart start = {fd, fd < 0};
  if (fd >= 0) {
    snprintf(current.target, sizeof current.target, "%s", target);
  } else {
    drop_pending();
    start.fd = move_above_std(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  }
  int saved = errno;
  free(real);
  errno = saved;
  return start;
}

bool replace_file_commit() {
  if (!current.pending) return true;
  if (rename(current.temp, current.target) != 0) {
    drop_pending();
    return false;
  }
  current.pending = 0;
  return true;
}

void replace_file_abandon() { drop_pending(); }

bool replace_file_with(const char* path, const char* data, size_t len) {
  ReplaceStart start = replace_file_begin(path);
  if (start.fd < 0) return false;
  bool ok = write_all(start.fd, data, len);
  int saved = errno;
  if (close(start.fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok) return replace_file_commit();
  replace_file_abandon();
  errno = saved;
  return false;
}
