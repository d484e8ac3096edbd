#include "subprocess.h"
#include "test_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads the pipe to its end, then waits for and forgets the child, as the
// esyscmd builtin does.  Returns the output; *status gets the wait status.
std::string drain(pid_t pid, int fd, int* status) {
  std::string out;
  char block[4096];
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0) out.append(block, static_cast<size_t>(n));
  close(fd);
  while (waitpid(pid, status, 0) == -1 && errno == EINTR) {
  }
  child_registry_forget(pid);
  return out;
}

std::string run_reading(const std::string& command, int* status = nullptr) {
  int fd = -1;
  pid_t pid = spawn_reading_pipe("esyscmd", command.c_str(), &fd);
  EXPECT_GT(pid, 0);
  int st = 0;
  std::string out = pid > 0 ? drain(pid, fd, &st) : "";
  if (status) *status = st;
  return out;
}

std::string temp_path(const char* tag) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/subprocess-test-" + tag + "-" +
         std::to_string(getpid());
}

// Waits up to five seconds for the file to hold the given number of lines.
int wait_for_lines(const std::string& path, int want) {
  int lines = 0;
  for (int i = 0; i < 500; i++) {
    std::string text = read_file(path);
    lines = 0;
    for (char c : text) lines += c == '\n';
    if (lines >= want) break;
    usleep(10000);
  }
  return lines;
}

TEST(RunCommandWait, DecodesExitCodesAndSignals) {
  struct Case {
    const char* command;
    int result;
    int signal;
  } cases[] = {
      {" exit 0", 0, 0},
      {" exit 3", 3, 0},
      {" exit 255", 255, 0},
      {" kill -9 $$", 127, 9},
      {" kill -TERM $$", 127, SIGTERM},
      // A leading dash after the added space is a command, not a shell option.
      {" -c 2>/dev/null; exit 4", 4, 0},
  };
  for (const Case& c : cases) {
    int sig = -1;
    testing::internal::CaptureStderr();
    int result = run_command_wait("syscmd", c.command, &sig);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << c.command;
    EXPECT_EQ(sig, c.signal) << c.command;
    EXPECT_EQ(err, "") << c.command;
  }
}

TEST(RunCommandWait, ShellExitingWith127IsReportedAfterItsOwnComplaint) {
  errno = 0;
  int sig = -1;
  testing::internal::CaptureStderr();
  int result = run_command_wait("syscmd", " echo complaint >&2; exit 127", &sig);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 127);
  EXPECT_EQ(sig, 0);
  EXPECT_EQ(err, "complaint\nsyscmd subprocess failed\n");
  // The message must not leave a system error behind: the caller decides
  // from it whether the command could not be run at all.
  EXPECT_EQ(errno, 0);
}

TEST(RunCommandWait, ChildSharesOurStandardOutput) {
  std::string path = temp_path("stdout");
  FILE* f = fopen(path.c_str(), "w+");
  ASSERT_NE(f, nullptr);
  fflush(stdout);
  int saved = dup(1);
  dup2(fileno(f), 1);
  int sig;
  int result = run_command_wait("syscmd", " printf 'to stdout'", &sig);
  dup2(saved, 1);
  close(saved);
  fclose(f);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read_file(path), "to stdout");
  unlink(path.c_str());
}

TEST(SpawnReadingPipe, HandsBackEveryByteAndTheExitCode) {
  int status = 0;
  EXPECT_EQ(run_reading(" printf 'partial'; exit 3", &status), "partial");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);

  // More than any pipe buffer holds: the child must not block forever.
  std::string big = run_reading(" head -c 3000000 /dev/zero | tr '\\0' x", &status);
  EXPECT_EQ(big.size(), 3000000u);
  EXPECT_EQ(big.find_first_not_of('x'), std::string::npos);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  run_reading(" kill -9 $$", &status);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), 9);
}

TEST(SpawnReadingPipe, OnlyTheWriteEndReachesTheChildAsItsOutput) {
  int fd = -1;
  pid_t pid = spawn_reading_pipe("esyscmd", " exec sleep 5", &fd);
  ASSERT_GT(pid, 0);
  EXPECT_GT(fd, 2);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  // The spawn returns after the exec, so the child's descriptors are final.
  std::string child_fds = "/proc/" + std::to_string(pid) + "/fd/";
  struct stat ours {}, theirs {};
  fstat(fd, &ours);
  EXPECT_EQ(stat((child_fds + "1").c_str(), &theirs), 0);
  EXPECT_EQ(ours.st_ino, theirs.st_ino);
  // Our read end must not be there.  The number itself may be in use for a
  // moment by something else (the loader opens libraries while sleep
  // starts), so a descriptor of that number counts only if it is the pipe.
  struct stat same {};
  bool leaked = stat((child_fds + std::to_string(fd)).c_str(), &same) == 0 &&
                same.st_ino == ours.st_ino && same.st_dev == ours.st_dev;
  EXPECT_FALSE(leaked);
  kill(pid, SIGKILL);
  int status;
  drain(pid, fd, &status);
}

TEST(SpawnReadingPipe, StandardDescriptorsAreNeverUsedForThePipe) {
  // With 0 and 1 closed a plain pipe() would hand them out; the child would
  // then write its output into our own standard input slot.
  pid_t tester = fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    close(0);
    close(1);
    int fd = -1;
    pid_t pid = spawn_reading_pipe("esyscmd", " printf ok", &fd);
    if (pid <= 0 || fd <= 2) _exit(10);
    int status;
    if (drain(pid, fd, &status) != "ok") _exit(11);
    _exit(0);
  }
  int status;
  waitpid(tester, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SpawnReadingPipe, IgnoredSignalsStayIgnoredInTheChild) {
  // Under --interactive SIGINT is ignored; the shell must start that way.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved);
  std::string status = run_reading(" grep '^SigIgn' /proc/self/status");
  sigaction(SIGINT, &saved, nullptr);

  unsigned long long ignored = 0;
  ASSERT_EQ(sscanf(status.c_str(), "SigIgn: %llx", &ignored), 1) << status;
  EXPECT_TRUE(ignored & (1ULL << (SIGINT - 1)));
}

// A command that records the SIGHUP it receives in `log`.
std::string hangup_recorder(const std::string& log) {
  return " sleep 30 & p=$!; trap 'kill $p; echo hup >> " + log + "; exit 0' HUP; wait";
}

TEST(ChildRegistry, ChildrenStillRunningAtExitGetSighup) {
  std::string log = temp_path("exit");
  unlink(log.c_str());
  pid_t tester = fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    // More children than the static registry holds.  The last one is
    // started and waited for, so its entry is free again at exit.
    for (int i = 0; i < 40; i++) {
      int fd;
      if (spawn_reading_pipe("esyscmd", hangup_recorder(log).c_str(), &fd) <= 0) _exit(10);
    }
    int fd, status;
    pid_t pid = spawn_reading_pipe("esyscmd", " exit 0", &fd);
    drain(pid, fd, &status);
    usleep(200000);  // let the shells install their traps
    exit(0);
  }
  int status;
  waitpid(tester, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(wait_for_lines(log, 40), 40);
  unlink(log.c_str());
}

TEST(ChildRegistry, FatalSignalHangsUpChildrenAndStillKillsUs) {
  std::string log = temp_path("signal");
  unlink(log.c_str());
  pid_t tester = fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    int fd;
    if (spawn_reading_pipe("esyscmd", hangup_recorder(log).c_str(), &fd) <= 0) _exit(10);
    usleep(200000);
    raise(SIGTERM);
    _exit(11);
  }
  int status;
  waitpid(tester, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(wait_for_lines(log, 1), 1);
  unlink(log.c_str());
}

}  // namespace
