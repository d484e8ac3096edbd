// Shell commands as child processes.  Every started child is recorded in a
// registry until it has been waited for, so that a normal exit or a fatal
// signal can send SIGHUP to whatever is still running: no child outlives us.
#include "subprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "failures.h"
#include "fatal_signals.h"

extern char** environ;

namespace {

struct ChildEntry {
  volatile sig_atomic_t used;
  volatile pid_t pid;
};

// The registry is read by a signal handler.  A new child is entered with the
// fatal signals blocked, and a grown array is filled before it is published;
// the old array is static or stays allocated, never freed under a reader.
ChildEntry initial_entries[32];
ChildEntry* volatile entries = initial_entries;
volatile int entry_count = 0;  // entries in use or freed, from the start
int entry_capacity = 32;
bool cleanup_installed = false;

void hang_up_children() {
  ChildEntry* table = entries;
  for (int i = entry_count - 1; i >= 0; i--) {
    if (table[i].used) {
      kill(table[i].pid, SIGHUP);
      table[i].used = 0;
    }
  }
}

void hang_up_at_exit() { hang_up_children(); }

// Called with the fatal signals blocked.
void register_child(pid_t pid) {
  if (!cleanup_installed) {
    cleanup_installed = true;
    atexit(hang_up_at_exit);
    at_fatal_signal(hang_up_children);
  }
  ChildEntry* table = entries;
  for (int i = 0; i < entry_count; i++) {
    if (!table[i].used) {
      table[i].pid = pid;
      table[i].used = 1;
      return;
    }
  }
  if (entry_count == entry_capacity) {
    size_t bytes = sizeof(ChildEntry) * static_cast<size_t>(entry_capacity) * 2;
    auto* grown = static_cast<ChildEntry*>(malloc(bytes));
    if (!grown) {
      kill(pid, SIGHUP);
      support_out_of_memory();
    }
    memset(grown, 0, bytes);
    for (int i = 0; i < entry_count; i++) {
      grown[i].used = table[i].used;
      grown[i].pid = table[i].pid;
    }
    entries = grown;
    entry_capacity *= 2;
    table = grown;
  }
  table[entry_count].pid = pid;
  table[entry_count].used = 1;
  entry_count = entry_count + 1;
}

void close_retrying(int fd) {
  while (close(fd) != 0 && errno == EINTR) {
  }
}

// Starts "/bin/sh -c command" with the mask we had before blocking the fatal
// signals, so the child does not inherit the temporary blocking.  Returns 0
// or the spawn's error number; on success the child is registered.
int start_shell(const char* command, const posix_spawn_file_actions_t* actions,
                pid_t* pid) {
  sigset_t saved_mask;
  sigprocmask(SIG_SETMASK, nullptr, &saved_mask);
  block_fatal_signals();

  posix_spawnattr_t attr;
  int err = posix_spawnattr_init(&attr);
  if (err == 0) {
    posix_spawnattr_setsigmask(&attr, &saved_mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    char sh[] = "sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command), nullptr};
    err = posix_spawn(pid, "/bin/sh", actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
  }
  if (err == 0) register_child(*pid);
  unblock_fatal_signals();
  return err;
}

// Messages must not disturb the error number our callers look at.
void report_keeping_errno(int errnum, const char* format, const char* name) {
  int saved = errno;
  support_report(0, errnum, format, name);
  errno = saved;
}

}  // namespace

int run_command_wait(const char* name, const char* command, int* term_signal) {
  *term_signal = 0;
  int saved_errno = errno;
  pid_t pid;
  int err = start_shell(command, nullptr, &pid);
  if (err != 0) {
    report_keeping_errno(err, "%s subprocess failed", name);
    errno = saved_errno;
    return 127;
  }

  int status;
  while (waitpid(pid, &status, 0) == -1) {
    if (errno == EINTR) {
      errno = saved_errno;  // the caller reads errno: an interruption is no error
      continue;
    }
    int wait_errno = errno;
    // A child we cannot wait for is not ours any more: hanging up its pid
    // later could hit an unrelated process.
    child_registry_forget(pid);
    support_report(0, wait_errno, "%s subprocess", name);
    errno = wait_errno;
    return 127;
  }
  child_registry_forget(pid);

  if (WIFSIGNALED(status)) {
    *term_signal = WTERMSIG(status);
    return 127;
  }
  int code = WEXITSTATUS(status);
  if (code == 127) report_keeping_errno(0, "%s subprocess failed", name);
  return code;
}

pid_t spawn_reading_pipe(const char* name, const char* command, int* read_fd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) support_report(1, errno, "cannot create pipe");
  // A pipe end on 0, 1 or 2 would take over a standard stream of ours or of
  // the child.  Move both ends before closing anything, so that moving one
  // cannot hand a freed standard descriptor to the other.
  int r = fds[0] > 2 ? fds[0] : fcntl(fds[0], F_DUPFD_CLOEXEC, 3);
  int w = fds[1] > 2 ? fds[1] : fcntl(fds[1], F_DUPFD_CLOEXEC, 3);
  if (r < 0 || w < 0) support_report(1, errno, "cannot create pipe");
  if (r != fds[0]) close(fds[0]);
  if (w != fds[1]) close(fds[1]);

  posix_spawn_file_actions_t actions;
  int err = posix_spawn_file_actions_init(&actions);
  if (err == 0) err = posix_spawn_file_actions_adddup2(&actions, w, 1);
  if (err == 0) err = posix_spawn_file_actions_addclose(&actions, r);
  if (err == 0) err = posix_spawn_file_actions_addclose(&actions, w);
  pid_t pid = -1;
  if (err == 0) err = start_shell(command, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);

  if (err != 0) {
    report_keeping_errno(err, "%s subprocess failed", name);
    close(r);
    close(w);
    errno = err;
    return -1;
  }
  close_retrying(w);
  *read_fd = r;
  return pid;
}

void child_registry_forget(pid_t pid) {
  ChildEntry* table = entries;
  for (int i = 0; i < entry_count; i++) {
    if (table[i].used && table[i].pid == pid) {
      table[i].used = 0;
      return;
    }
  }
}
