#include "in_process.h"

#include <fcntl.h>
#include <pthread.h>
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
  pthread_t thread;        // the thread running it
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

// True for a call the program makes on the thread running it.  Its calls
// made outside a run (in a sandboxed child, or in unit tests of single
// modules) and those of other threads go to the C library unchanged.
bool diverted() { return R.active && pthread_equal(pthread_self(), R.thread); }

void refuse() {
  R.needs_sandbox = true;
  errno = EACCES;
}

void remove_scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(R.root, ignored);
}

constexpr char kScratchPrefix[] = "tq-fuzz-scratch-";

// A fuzzer that ends by a crash or a timeout skips its at-exit work; the
// scratch directories of such processes, named by their process ids, go
// when the next one starts.
void remove_stale_scratch() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
    std::string name = entry.path().filename();
    if (name.compare(0, sizeof kScratchPrefix - 1, kScratchPrefix) != 0) continue;
    long pid = atol(name.c_str() + sizeof kScratchPrefix - 1);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), ignored);
  }
}

// Made once, under the real /tmp; its /tmp is world-writable like the
// sandbox's, and it goes when the process ends.
void make_scratch() {
  if (!R.root.empty()) return;
  remove_stale_scratch();
  std::string name = "/tmp/" + std::string(kScratchPrefix) + std::to_string(getpid()) + "-XXXXXX";
  char* real = nullptr;
  if (!mkdtemp(name.data()) || !(real = realpath(name.c_str(), nullptr))) abort();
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

// The program's calls of NAME, renamed diverted_NAME in the copies of its
// libraries that tests and fuzz targets link (see CMakeLists.txt).
extern "C" {


[[noreturn]] void diverted_exit(int status) {
  if (!diverted()) exit(status);
  if (R.resetting) abort();
  R.status = status;
  longjmp(R.back, 1);
}

[[noreturn]] void diverted__exit(int status) {
  if (!diverted()) _exit(status);
  if (R.resetting) abort();
  R.status = status;
  longjmp(R.back, 1);
}

int diverted_open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  if (!diverted()) return open(path, flags, mode);
  bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_TMPFILE));
  std::string real;
  if (!scratch_name(path, writes, &real)) return -1;
  return open(real.c_str(), flags, mode);
}

FILE* diverted_fopen(const char* path, const char* mode) {
  if (!diverted()) return fopen(path, mode);
  std::string real;
  if (!scratch_name(path, strpbrk(mode, "wa+") != nullptr, &real)) return nullptr;
  return fopen(real.c_str(), mode);
}

// A template is filled in within the scratch directory, and the name made
// there is copied back: it ends with the caller's template.
int diverted_mkstemp(char* name) {
  if (!diverted()) return mkstemp(name);
  std::string real;
  if (!scratch_name(name, true, &real)) return -1;
  int fd = mkstemp(real.data());
  size_t len = strlen(name);
  if (fd >= 0) memcpy(name, real.data() + real.size() - len, len);
  return fd;
}

char* diverted_mkdtemp(char* name) {
  if (!diverted()) return mkdtemp(name);
  std::string real;
  if (!scratch_name(name, true, &real)) return nullptr;
  if (!mkdtemp(real.data())) return nullptr;
  size_t len = strlen(name);
  memcpy(name, real.data() + real.size() - len, len);
  return name;
}

// The sandbox has no shell, so a command fails to start there; here it
// fails the same way before anything runs.
int diverted_posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  if (diverted()) return ENOENT;
  return posix_spawn(pid, path, actions, attr, argv, envp);
}

int diverted_rename(const char* from, const char* to) {
  if (!diverted()) return rename(from, to);
  std::string real_from, real_to;
  if (!scratch_name(from, true, &real_from) || !scratch_name(to, true, &real_to)) return -1;
  return rename(real_from.c_str(), real_to.c_str());
}

int diverted_unlink(const char* path) {
  if (!diverted()) return unlink(path);
  std::string real;
  if (!scratch_name(path, true, &real)) return -1;
  return unlink(real.c_str());
}

int diverted_rmdir(const char* path) {
  if (!diverted()) return rmdir(path);
  std::string real;
  if (!scratch_name(path, true, &real)) return -1;
  return rmdir(real.c_str());
}

int diverted_stat(const char* path, struct stat* st) {
  if (!diverted()) return stat(path, st);
  std::string real;
  if (!scratch_name(path, false, &real)) return -1;
  return stat(real.c_str(), st);
}

int diverted_lstat(const char* path, struct stat* st) {
  if (!diverted()) return lstat(path, st);
  std::string real;
  if (!scratch_name(path, false, &real)) return -1;
  return lstat(real.c_str(), st);
}

// The sandboxed user may write only in /tmp, which scratch_name already
// holds to for the calls that write; so asking is answered as it would be
// there for every name under /tmp (its own files), and elsewhere left to
// the sandbox.
int diverted_access(const char* path, int mode) {
  if (!diverted()) return access(path, mode);
  std::string real;
  if (!scratch_name(path, mode & W_OK, &real)) return -1;
  return access(real.c_str(), mode);
}

char* diverted_realpath(const char* path, char* resolved) {
  if (!diverted()) return realpath(path, resolved);
  std::string real;
  if (resolved || !scratch_name(path, false, &real)) return refuse(), nullptr;
  char* full = realpath(real.c_str(), nullptr);
  if (!full) return nullptr;
  char* name = sandbox_name(full);
  free(full);
  if (!name) refuse();
  return name;
}

int diverted_kill(pid_t pid, int sig) {
  if (diverted()) {
    refuse();
    return -1;
  }
  return kill(pid, sig);
}

// The signal dispositions stay the fuzzer's and the sanitizers'.
int diverted_sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
  if (diverted()) return sigaction(sig, nullptr, old);
  return sigaction(sig, act, old);
}

// Asking is fine (the sanitizer asks when a run ends by a jump).
int diverted_sigaltstack(const stack_t* ss, stack_t* old) {
  if (diverted() && ss) {
    errno = ENOMEM;
    return -1;
  }
  return sigaltstack(ss, old);
}

sighandler_t diverted_signal(int sig, sighandler_t handler) {
  if (diverted()) return SIG_DFL;
  return signal(sig, handler);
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
  R.thread = pthread_self();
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
