#include "in_process.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "call_stats.h"
#include "driver.h"
#include "output.h"

namespace {

// The run in progress.  exit() jumps back to run_program_in_process: a run
// ends either at the driver's own exit, at tqexit or at a fatal error, and
// each of them leaves through exit() with every module's state reachable
// from its struct, which the reset frees.
struct InProcess {
  bool active = false;
  bool needs_sandbox = false;
  bool stopped = false;
  int status = 0;
  jmp_buf back;
  timespec deadline = {};
  unsigned calls = 0;
};
InProcess R;

void refuse() {
  R.needs_sandbox = true;
  errno = EACCES;
}

// The sandbox is an empty directory holding only /tmp (the working
// directory, empty) and /proc, so reading almost any name there fails with
// ENOENT; here such a read fails the same way without reaching the system.
// Names that may exist in the sandbox (/, /tmp, anything under /proc, "."
// and ".." components) and every other use of a file need the sandbox.
bool absent_in_sandbox(const char* path, const char* mode) {
  if (mode[0] != 'r' || strchr(mode, '+')) return false;
  std::string_view rest(path);
  bool absolute = !rest.empty() && rest[0] == '/';
  if (absolute) rest.remove_prefix(1);
  bool first = true;
  for (;;) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (first && absolute && (part == "proc" || (part == "tmp" && slash == std::string_view::npos)))
      return false;
    first = false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

bool past(const timespec& t) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > t.tv_sec || (now.tv_sec == t.tv_sec && now.tv_nsec >= t.tv_nsec);
}

// Sees every macro call: a macro program may loop for ever by design, so a
// run still making calls at its time limit is stopped there, as a pass.
// The clock is read every 1024 calls.
void watch_call() {
  if ((++R.calls & 1023) != 0 || !past(R.deadline)) return;
  R.stopped = true;
  R.status = 0;
  longjmp(R.back, 1);
}

}  // namespace

// The wrappers: the code linked with -Wl,--wrap=NAME calls __wrap_NAME for
// NAME, and __real_NAME is the C library's.  Outside a run they pass
// everything through.
extern "C" {

[[noreturn]] void __real_exit(int status);
[[noreturn]] void __real__exit(int status);
int __real_open(const char* path, int flags, ...);
FILE* __real_fopen(const char* path, const char* mode);
int __real_mkstemp(char* name);
char* __real_mkdtemp(char* name);
int __real_posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attr, char* const argv[], char* const envp[]);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);
int __real_rmdir(const char* path);
int __real_fchmod(int fd, mode_t mode);
int __real_fchown(int fd, uid_t uid, gid_t gid);
int __real_kill(pid_t pid, int sig);
int __real_sigaction(int sig, const struct sigaction* act, struct sigaction* old);
int __real_sigaltstack(const stack_t* ss, stack_t* old);
sighandler_t __real_signal(int sig, sighandler_t handler);

[[noreturn]] void __wrap_exit(int status) {
  if (!R.active) __real_exit(status);
  R.status = status;
  longjmp(R.back, 1);
}

[[noreturn]] void __wrap__exit(int status) {
  if (!R.active) __real__exit(status);
  R.status = status;
  longjmp(R.back, 1);
}

int __wrap_open(const char* path, int flags, ...) {
  if (R.active) {
    refuse();
    return -1;
  }
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return __real_open(path, flags, mode);
}

FILE* __wrap_fopen(const char* path, const char* mode) {
  if (R.active) {
    if (absent_in_sandbox(path, mode))
      errno = ENOENT;
    else
      refuse();
    return nullptr;
  }
  return __real_fopen(path, mode);
}

int __wrap_mkstemp(char* name) {
  if (R.active) {
    refuse();
    return -1;
  }
  return __real_mkstemp(name);
}

char* __wrap_mkdtemp(char* name) {
  if (R.active) {
    refuse();
    return nullptr;
  }
  return __real_mkdtemp(name);
}

// The sandbox has no shell, so a command fails to start there; here it
// fails the same way before anything runs.
int __wrap_posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  if (R.active) return ENOENT;
  return __real_posix_spawn(pid, path, actions, attr, argv, envp);
}

int __wrap_rename(const char* from, const char* to) {
  if (R.active) {
    refuse();
    return -1;
  }
  return __real_rename(from, to);
}

int __wrap_unlink(const char* path) {
  if (R.active) {
    refuse();
    return -1;
  }
  return __real_unlink(path);
}

int __wrap_rmdir(const char* path) {
  if (R.active) {
    refuse();
    return -1;
  }
  return __real_rmdir(path);
}

int __wrap_fchmod(int fd, mode_t mode) {
  if (R.active) {
    refuse();
    return -1;
  }
  return __real_fchmod(fd, mode);
}

int __wrap_fchown(int fd, uid_t uid, gid_t gid) {
  if (R.active) {
    refuse();
    return -1;
  }
  return __real_fchown(fd, uid, gid);
}

int __wrap_kill(pid_t pid, int sig) {
  if (R.active) {
    refuse();
    return -1;
  }
  return __real_kill(pid, sig);
}

// The signal dispositions stay the fuzzer's and the sanitizers'.
int __wrap_sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
  if (R.active) return __real_sigaction(sig, nullptr, old);
  return __real_sigaction(sig, act, old);
}

// Asking is fine (the sanitizer asks when a run ends by a jump).
int __wrap_sigaltstack(const stack_t* ss, stack_t* old) {
  if (R.active && ss) {
    errno = ENOMEM;
    return -1;
  }
  return __real_sigaltstack(ss, old);
}

sighandler_t __wrap_signal(int sig, sighandler_t handler) {
  if (R.active) return SIG_DFL;
  return __real_signal(sig, handler);
}

}  // extern "C"

InProcessRun run_program_in_process(const std::vector<std::string>& argv,
                                    const uint8_t* input, size_t size, unsigned milliseconds) {
  // Standard input is a pipe holding the whole input, as in the sandbox
  // (the inputs are far smaller than a pipe's capacity).
  int in[2];
  if (pipe(in) != 0) abort();
  fcntl(in[1], F_SETPIPE_SZ, static_cast<int>(size + 4096));
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(in[1], input + done, size - done);
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  close(in[1]);
  dup2(in[0], 0);
  close(in[0]);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  R.needs_sandbox = false;
  R.stopped = false;
  R.status = 0;
  R.calls = 0;
  clock_gettime(CLOCK_MONOTONIC, &R.deadline);
  long ns = R.deadline.tv_nsec + static_cast<long>(milliseconds % 1000) * 1000000;
  R.deadline.tv_sec += milliseconds / 1000 + ns / 1000000000;
  R.deadline.tv_nsec = ns % 1000000000;
  call_watch = watch_call;
  call_stats_on = true;
  R.active = true;
  if (setjmp(R.back) == 0) tq_main(static_cast<int>(argv.size()), args.data());
  R.active = false;
  // What the end of the process would have written out.
  flush_standard_output();
  fflush(stdout);
  fflush(stderr);
  reset_program_state();
  InProcessRun run;
  run.status = R.status;
  run.needs_sandbox = R.needs_sandbox;
  run.stopped = R.stopped;
  return run;
}
