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
#include <filesystem>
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
  bool active = false;     // from the start of a run to the end of its reset
  bool resetting = false;  // the reset, which still removes the run's files
  bool needs_sandbox = false;
  bool stopped = false;
  bool wrote_files = false;  // the scratch directory needs emptying
  int status = 0;
  jmp_buf back;
  WorkBudget budget;
  WorkBudget used;
  std::string root;  // the scratch directory, the run's "/"
};
InProcess R;

void refuse() {
  R.needs_sandbox = true;
  errno = EACCES;
}

void remove_scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(R.root, ignored);
}

// Made once, under the real /tmp; its /tmp is world-writable like the
// sandbox's, and it goes when the process ends.
void make_scratch() {
  if (!R.root.empty()) return;
  char name[] = "/tmp/tq-fuzz-scratch-XXXXXX";
  char* real = nullptr;
  if (!mkdtemp(name) || !(real = realpath(name, nullptr))) abort();
  R.root = real;
  free(real);
  std::string tmp = R.root + "/tmp";
  if (mkdir(tmp.c_str(), 0777) != 0 || chmod(tmp.c_str(), 01777) != 0) abort();
  atexit(remove_scratch);
}

void empty_scratch_tmp() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(R.root + "/tmp", ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

// Maps a name as the sandboxed program would see it to the same name within
// the scratch directory.  False, with the run marked as needing the sandbox,
// for the names described in in_process.h; `writes` is true for a call
// that creates, changes or removes what the name names.
bool scratch_name(const char* path, bool writes, std::string* real) {
  if (!*path) {
    real->clear();  // fails with ENOENT, as anywhere
    return true;
  }
  bool absolute = path[0] == '/';
  std::string_view rest(path);
  std::string_view first = absolute ? std::string_view() : "tmp";
  size_t depth = absolute ? 0 : 1;  // components other than "" and "."
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return refuse(), false;
    if (depth++ == 0) first = part;
  }
  // Only the sandbox's root directory differs: its user may not change it.
  // Every other name outside /tmp is missing in both places.
  if (first == "proc" || (writes && depth < 2)) return refuse(), false;
  *real = R.root + (absolute ? "" : "/tmp/") + path;
  if (writes) R.wrote_files = true;
  return true;
}

// The inverse, for a resolved name: nullptr for one outside the scratch
// directory (none can be reached from it without ".." or a symbolic link).
char* sandbox_name(const char* real) {
  size_t n = R.root.size();
  if (strncmp(real, R.root.c_str(), n) != 0 || (real[n] != '/' && real[n] != '\0')) return nullptr;
  return strdup(real[n] ? real + n : "/");
}

// Sees every macro call end.
void watch_call(size_t expansion_bytes) {
  R.used.calls++;
  R.used.expansion_bytes += expansion_bytes;
  if (R.used.calls <= R.budget.calls && R.used.expansion_bytes <= R.budget.expansion_bytes) return;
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
int __real_stat(const char* path, struct stat* st);
int __real_lstat(const char* path, struct stat* st);
int __real_access(const char* path, int mode);
char* __real_realpath(const char* path, char* resolved);
int __real_kill(pid_t pid, int sig);
int __real_sigaction(int sig, const struct sigaction* act, struct sigaction* old);
int __real_sigaltstack(const stack_t* ss, stack_t* old);
sighandler_t __real_signal(int sig, sighandler_t handler);

[[noreturn]] void __wrap_exit(int status) {
  if (!R.active) __real_exit(status);
  if (R.resetting) abort();
  R.status = status;
  longjmp(R.back, 1);
}

[[noreturn]] void __wrap__exit(int status) {
  if (!R.active) __real__exit(status);
  if (R.resetting) abort();
  R.status = status;
  longjmp(R.back, 1);
}

int __wrap_open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  if (!R.active) return __real_open(path, flags, mode);
  bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_TMPFILE));
  std::string real;
  if (!scratch_name(path, writes, &real)) return -1;
  return __real_open(real.c_str(), flags, mode);
}

FILE* __wrap_fopen(const char* path, const char* mode) {
  if (!R.active) return __real_fopen(path, mode);
  std::string real;
  if (!scratch_name(path, strpbrk(mode, "wa+") != nullptr, &real)) return nullptr;
  return __real_fopen(real.c_str(), mode);
}

// A template is filled in within the scratch directory, and the name made
// there is copied back: it ends with the caller's template.
int __wrap_mkstemp(char* name) {
  if (!R.active) return __real_mkstemp(name);
  std::string real;
  if (!scratch_name(name, true, &real)) return -1;
  int fd = __real_mkstemp(real.data());
  size_t len = strlen(name);
  if (fd >= 0) memcpy(name, real.data() + real.size() - len, len);
  return fd;
}

char* __wrap_mkdtemp(char* name) {
  if (!R.active) return __real_mkdtemp(name);
  std::string real;
  if (!scratch_name(name, true, &real)) return nullptr;
  if (!__real_mkdtemp(real.data())) return nullptr;
  size_t len = strlen(name);
  memcpy(name, real.data() + real.size() - len, len);
  return name;
}

// The sandbox has no shell, so a command fails to start there; here it
// fails the same way before anything runs.
int __wrap_posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  if (R.active) return ENOENT;
  return __real_posix_spawn(pid, path, actions, attr, argv, envp);
}

int __wrap_rename(const char* from, const char* to) {
  if (!R.active) return __real_rename(from, to);
  std::string real_from, real_to;
  if (!scratch_name(from, true, &real_from) || !scratch_name(to, true, &real_to)) return -1;
  return __real_rename(real_from.c_str(), real_to.c_str());
}

int __wrap_unlink(const char* path) {
  if (!R.active) return __real_unlink(path);
  std::string real;
  if (!scratch_name(path, true, &real)) return -1;
  return __real_unlink(real.c_str());
}

int __wrap_rmdir(const char* path) {
  if (!R.active) return __real_rmdir(path);
  std::string real;
  if (!scratch_name(path, true, &real)) return -1;
  return __real_rmdir(real.c_str());
}

int __wrap_stat(const char* path, struct stat* st) {
  if (!R.active) return __real_stat(path, st);
  std::string real;
  if (!scratch_name(path, false, &real)) return -1;
  return __real_stat(real.c_str(), st);
}

int __wrap_lstat(const char* path, struct stat* st) {
  if (!R.active) return __real_lstat(path, st);
  std::string real;
  if (!scratch_name(path, false, &real)) return -1;
  return __real_lstat(real.c_str(), st);
}

// The sandboxed user may write only in /tmp, which scratch_name already
// holds to for the calls that write; so asking is answered as it would be
// there for every name under /tmp (its own files), and elsewhere left to
// the sandbox.
int __wrap_access(const char* path, int mode) {
  if (!R.active) return __real_access(path, mode);
  std::string real;
  if (!scratch_name(path, mode & W_OK, &real)) return -1;
  return __real_access(real.c_str(), mode);
}

char* __wrap_realpath(const char* path, char* resolved) {
  if (!R.active) return __real_realpath(path, resolved);
  std::string real;
  if (resolved || !scratch_name(path, false, &real)) return refuse(), nullptr;
  char* full = __real_realpath(real.c_str(), nullptr);
  if (!full) return nullptr;
  char* name = sandbox_name(full);
  free(full);
  if (!name) refuse();
  return name;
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
                                    const std::vector<SandboxFile>& files,
                                    const uint8_t* input, size_t size, WorkBudget budget) {
  make_scratch();
  for (const SandboxFile& f : files) {
    FILE* out = fopen((R.root + "/tmp/" + f.name).c_str(), "wb");
    if (!out || fwrite(f.content.data(), 1, f.content.size(), out) != f.content.size() ||
        fclose(out) != 0)
      abort();
    R.wrote_files = true;
  }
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
  const char* tmpdir = getenv("TMPDIR");
  std::string saved_tmpdir = tmpdir ? tmpdir : "";
  setenv("TMPDIR", "/tmp", 1);
  R.needs_sandbox = false;
  R.stopped = false;
  R.status = 0;
  R.used = WorkBudget();
  R.budget = budget;
  call_watch = watch_call;
  call_stats_on = true;
  R.active = true;
  if (setjmp(R.back) == 0) tq_main(static_cast<int>(argv.size()), args.data());
  // What the end of the process would have written out.
  R.resetting = true;
  flush_standard_output();
  fflush(stdout);
  fflush(stderr);
  // The reset removes the run's temporary files by the names the run saw.
  reset_program_state();
  R.resetting = false;
  R.active = false;
  if (tmpdir)
    setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  else
    unsetenv("TMPDIR");
  if (R.wrote_files) empty_scratch_tmp();
  R.wrote_files = false;
  InProcessRun run;
  run.status = R.status;
  run.needs_sandbox = R.needs_sandbox;
  run.stopped = R.stopped;
  run.used = R.used;
  return run;
}
