#include "fork_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}

namespace {

const char* sandbox_root() {
  static char root[] = "/tmp/tq-fuzz-root-XXXXXX";
  static bool made = false;
  if (!made) {
    if (!mkdtemp(root)) abort();
    std::string tmp = std::string(root) + "/tmp";
    mkdir(tmp.c_str(), 0700);
    made = true;
  }
  return root;
}

bool shows_crash(int fd) {
  off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) return false;
  std::string text(static_cast<size_t>(size), '\0');
  if (pread(fd, text.data(), text.size(), 0) != size) return false;
  return text.find("internal error detected") != std::string::npos ||
         text.find("Sanitizer") != std::string::npos ||
         text.find("runtime error:") != std::string::npos;
}

}  // namespace

void run_program_in_child(const std::vector<std::string>& argv,
                          const std::vector<SandboxFile>& files,
                          const uint8_t* input, size_t size, unsigned seconds) {
  const char* root = sandbox_root();
  for (const SandboxFile& f : files) {
    std::string path = std::string(root) + "/" + f.name;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) abort();
    fwrite(f.content.data(), 1, f.content.size(), out);
    fclose(out);
  }
  int in[2];
  if (pipe(in) != 0) abort();
  int err = memfd_create("tq-fuzz-stderr", 0);
  if (err < 0) abort();
  pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (chroot(root) != 0 || chdir("/") != 0) {
      fprintf(stderr, "fuzz sandbox: chroot needs root\n");
      _exit(99);
    }
    close(in[1]);
    dup2(in[0], 0);
    close(in[0]);
    dup2(null, 1);
    close(null);
    dup2(err, 2);
    close(err);
    setenv("TMPDIR", "/tmp", 1);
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
  bool crashed = shows_crash(err);
  close(err);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 99) abort();
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    if (sig != SIGALRM && sig != SIGPIPE && sig != SIGXFSZ) crashed = true;
  }
  if (crashed) __builtin_trap();
}
