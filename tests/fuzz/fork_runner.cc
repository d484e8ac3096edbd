#include "fork_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>

#include "call_stats.h"
#include "driver.h"

// The coverage counters of the instrumented code.  The child's own copy
// goes into a shared page at its end and is copied back into the parent's,
// so that what the child ran guides the fuzzer.
extern "C" __attribute__((weak)) uint8_t __start___sancov_cntrs[];
extern "C" __attribute__((weak)) uint8_t __stop___sancov_cntrs[];

extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}

namespace {

// The sandbox: an empty directory with its own /proc (the stack-overflow
// check and the sanitizers read /proc/self/maps), mounted in a mount
// namespace of this process alone so that it disappears with it.  The child
// runs there as an unprivileged user, so it can neither escape through /proc
// nor write outside the sandbox.
constexpr uid_t kNobody = 65534;
char sandbox[] = "/tmp/tq-fuzz-root-XXXXXX";

[[noreturn]] void sandbox_failed(const char* what) {
  fprintf(stderr, "fuzz sandbox: %s: %s (run as root)\n", what, strerror(errno));
  abort();
}

void remove_sandbox() {
  std::string proc = std::string(sandbox) + "/proc";
  if (umount2(proc.c_str(), MNT_DETACH) != 0) return;  // never walk a live /proc
  std::error_code ignored;
  std::filesystem::remove_all(sandbox, ignored);
}

__attribute__((constructor)) void setup_sandbox() {
  if (!mkdtemp(sandbox)) sandbox_failed("mkdtemp");
  chmod(sandbox, 0755);
  std::string tmp = std::string(sandbox) + "/tmp";
  std::string proc = std::string(sandbox) + "/proc";
  if (mkdir(tmp.c_str(), 0777) != 0 || chmod(tmp.c_str(), 01777) != 0) sandbox_failed("mkdir tmp");
  if (mkdir(proc.c_str(), 0555) != 0) sandbox_failed("mkdir proc");
  if (unshare(CLONE_NEWNS) != 0) sandbox_failed("unshare");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) sandbox_failed("mount /");
  if (mount("proc", proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    sandbox_failed("mount proc");
  atexit(remove_sandbox);
}

// What the child tells the parent.  Nothing in it can be written by the
// program's input (a text search of the child's messages could be fooled by
// an input that prints the text searched for).
struct SharedCoverage {
  bool written;          // counters hold the child's coverage
  bool exited_normally;  // the child ended through exit()
  bool sanitizer_died;   // a sanitizer stopped the child
  bool leaked;           // the leak check at the child's exit found a leak
  bool hung;             // the child outlived its time limit
  uint8_t counters[];
};
SharedCoverage* shared_coverage = nullptr;
size_t counter_bytes = 0;

void share_coverage() {
  if (!shared_coverage) return;
  memcpy(shared_coverage->counters, __start___sancov_cntrs, counter_bytes);
  shared_coverage->written = true;
}

// libFuzzer treats any exit() during a run as a finding; the child's exit is
// the program's normal end, so it leaves through _exit once the program's
// own at-exit work (registered later, so run earlier) is done.  Leaving
// through _exit skips the sanitizer's own leak check at exit, so it is made
// here; what the program's globals still hold is reachable, not a leak.
void leave_quietly(int status, void*) {
  alarm(0);
  if (shared_coverage) shared_coverage->exited_normally = true;
  share_coverage();
  if (__lsan_do_recoverable_leak_check() != 0 && shared_coverage)
    shared_coverage->leaked = true;
  _exit(status);
}

void sanitizer_death() {
  if (shared_coverage) shared_coverage->sanitizer_died = true;
}

// A macro program may loop for ever by design (a macro whose body calls
// itself at its end), so the time limit alone cannot tell a hang.  Past the
// limit the child is watched every quarter second: one that made a macro
// call since the last look is such a loop and is stopped as a pass; one
// that made none for kStuckTicks looks in a row is stuck inside a single
// builtin or the engine's own code, which is a hang.  (A single builtin
// may legitimately run for a while: eval in radix 1 writes 2^31 digits in
// about 2.5 s, hence the generous allowance.)
constexpr int kStuckTicks = 16;
int watch_ticks = -1;  // looks taken since the limit; -1 before it
volatile sig_atomic_t calls_made = 0;  // counted from the limit on
int calls_at_last_look = 0;

void count_call(size_t) { calls_made = calls_made + 1; }

void out_of_time(int) {
  if (watch_ticks < 0) {
    call_watch = count_call;
    call_stats_on = true;
  }
  if (watch_ticks >= 0 && calls_made != calls_at_last_look) {
    share_coverage();
    _exit(0);
  }
  if (++watch_ticks > kStuckTicks) {
    if (shared_coverage) shared_coverage->hung = true;
    share_coverage();
    _exit(0);
  }
  calls_at_last_look = calls_made;
  struct itimerval quarter = {{0, 0}, {0, 250000}};
  setitimer(ITIMER_REAL, &quarter, nullptr);
}

void prepare_shared_coverage() {
  if (shared_coverage || !__start___sancov_cntrs || !__stop___sancov_cntrs) return;
  counter_bytes = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
  void* p = mmap(nullptr, sizeof(SharedCoverage) + counter_bytes,
                 PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) abort();
  shared_coverage = static_cast<SharedCoverage*>(p);
}

}  // namespace

void run_program_in_child(const std::vector<std::string>& argv,
                          const std::vector<SandboxFile>& files,
                          const uint8_t* input, size_t size, unsigned seconds) {
  prepare_shared_coverage();
  if (!shared_coverage) abort();  // the build has no coverage counters
  shared_coverage->written = false;
  shared_coverage->exited_normally = false;
  shared_coverage->sanitizer_died = false;
  shared_coverage->leaked = false;
  shared_coverage->hung = false;
  // Each run starts with an empty /tmp, as an in-process run does: what an
  // earlier input left there would make this one's result depend on it.
  std::error_code ignored;
  std::string tmp = std::string(sandbox) + "/tmp";
  for (const auto& entry : std::filesystem::directory_iterator(tmp, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  for (const SandboxFile& f : files) {
    std::string path = std::string(sandbox) + "/tmp/" + f.name;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) abort();
    fwrite(f.content.data(), 1, f.content.size(), out);
    fclose(out);
  }
  int in[2];
  if (pipe(in) != 0) abort();
  pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (chroot(sandbox) != 0 || chdir("/tmp") != 0 || setgroups(0, nullptr) != 0 ||
        setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      fprintf(stderr, "fuzz sandbox: cannot enter: %s (run as root)\n", strerror(errno));
      _exit(99);
    }
    // Changing the user made the process undumpable, which would keep the
    // leak check from stopping the process to scan it.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    close(in[1]);
    dup2(in[0], 0);
    close(in[0]);
    dup2(null, 1);
    // TQ_FUZZ_STDERR=1 keeps the child's messages, for looking at a finding.
    if (!getenv("TQ_FUZZ_STDERR")) dup2(null, 2);
    close(null);
    // The program closes standard error at its end, before the leak check.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(dup(2))));
    __sanitizer_set_death_callback(sanitizer_death);
    setenv("TMPDIR", "/tmp", 1);
    on_exit(leave_quietly, nullptr);
    signal(SIGALRM, out_of_time);
    alarm(seconds);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    tq_main(static_cast<int>(argv.size()), args.data());
  }
  close(in[0]);
  signal(SIGPIPE, SIG_IGN);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(in[1], input + done, size - done);
    if (n <= 0) break;  // the child stopped reading: fine
    done += static_cast<size_t>(n);
  }
  close(in[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (shared_coverage->written)
    memcpy(__start___sancov_cntrs, shared_coverage->counters, counter_bytes);
  // Status 2 without exit() is the program's own crash report.
  bool crashed = shared_coverage->sanitizer_died ||
                 (WIFEXITED(status) && WEXITSTATUS(status) == 2 &&
                  !shared_coverage->exited_normally);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 99) abort();
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    if (sig != SIGPIPE && sig != SIGXFSZ) crashed = true;
  }
  if (shared_coverage->leaked)
    fprintf(stderr, "fuzz: the program leaked memory (TQ_FUZZ_STDERR=1 shows the report)\n");
  if (shared_coverage->hung)
    fprintf(stderr, "fuzz: the program hung: past its %u s limit it made no macro call for %d ms\n",
            seconds, kStuckTicks * 250);
  if (crashed || shared_coverage->leaked || shared_coverage->hung) __builtin_trap();
}
