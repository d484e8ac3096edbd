// The private temporary directory, its streams and the clean-up on
// termination signals.  Anything that installs signal handlers or dies runs
// in a child process.
#include "tmpfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fatal_signals.h"

namespace {

class TmpFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tmpfile-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    base_ = templ;
    const char* old = getenv("TMPDIR");
    had_tmpdir_ = old != nullptr;
    if (old) old_tmpdir_ = old;
    setenv("TMPDIR", base_.c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_)
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::string cmd = "rm -rf " + base_;
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  bool base_is_empty() const {
    DIR* d = opendir(base_.c_str());
    bool empty = true;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') empty = false;
    closedir(d);
    return empty;
  }

  std::string base_;
  std::string old_tmpdir_;
  bool had_tmpdir_ = false;
};

// Runs fn in a child process and returns its wait status.
template <typename Fn>
int in_child(Fn fn) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    fn();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(TmpFileTest, DirectoryIsPrivateAndNamedByPrefix) {
  TmpDir* a = tmp_dir_create("tq-", true);
  TmpDir* b = tmp_dir_create("abcdefgh", true);
  TmpDir* c = tmp_dir_create("", true);
  // A TMPDIR ending in a slash gets no second one.
  setenv("TMPDIR", (base_ + "/").c_str(), 1);
  TmpDir* d = tmp_dir_create(nullptr, true);
  ASSERT_TRUE(a && b && c && d);
  const struct {
    TmpDir* dir;
    std::string prefix;
  } cases[] = {{a, base_ + "/tq-"}, {b, base_ + "/abcde"}, {c, base_ + "/file"}, {d, base_ + "/file"}};
  for (const auto& k : cases) {
    std::string path = tmp_dir_path(k.dir);
    EXPECT_EQ(path.substr(0, k.prefix.size()), k.prefix);
    EXPECT_EQ(path.size(), k.prefix.size() + 6);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  for (TmpDir* dir : {a, b, c, d}) EXPECT_EQ(tmp_dir_remove_all(dir), 0);
  EXPECT_TRUE(base_is_empty());
}

TEST_F(TmpFileTest, UnusableTmpdirFallsBackOrFails) {
  // A TMPDIR that is not a directory is ignored in favour of /tmp.
  std::string not_dir = base_ + "/plain";
  fclose(fopen(not_dir.c_str(), "w"));
  setenv("TMPDIR", not_dir.c_str(), 1);
  TmpDir* d = tmp_dir_create("tq-", false);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::string(tmp_dir_path(d)).substr(0, 8), "/tmp/tq-");
  EXPECT_EQ(tmp_dir_remove_all(d), 0);

  // A directory whose name leaves no room for the template.
  std::string deep = base_;
  while (deep.size() < 4090) {
    deep += "/" + std::string(std::min<size_t>(200, 4090 - deep.size() - 1), 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  setenv("TMPDIR", deep.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(tmp_dir_create("tq-", true), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cannot find a temporary directory, try setting $TMPDIR: Invalid argument\n");
}

TEST_F(TmpFileTest, RemovalReportsOnlyRealFailures) {
  TmpDir* d = tmp_dir_create("tq-", true);
  std::string dir = tmp_dir_path(d);
  std::string gone = dir + "/never-created", kept = dir + "/kept";
  tmp_dir_add_file(d, gone.c_str());
  EXPECT_EQ(tmp_dir_remove_file(d, gone.c_str()), 0);  // already gone is fine
  fclose(fopen(kept.c_str(), "w"));
  tmp_dir_add_file(d, kept.c_str());
  tmp_dir_forget_file(d, kept.c_str());  // no longer removed with the directory
  testing::internal::CaptureStderr();
  EXPECT_EQ(tmp_dir_remove_all(d), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cannot remove temporary directory " + dir + ": Directory not empty\n");
  EXPECT_EQ(access(kept.c_str(), F_OK), 0);
}

TEST_F(TmpFileTest, StreamsNeverTakeStandardDescriptors) {
  int status = in_child([&] {
    TmpDir* d = tmp_dir_create("tq-", true);
    std::string path = std::string(tmp_dir_path(d)) + "/f";
    tmp_dir_add_file(d, path.c_str());
    close(0);
    FILE* f = tmp_stream_open(path.c_str(), "w+e");
    if (!f || fileno(f) < 3) _exit(1);
    if (!(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC)) _exit(2);
    if (fcntl(0, F_GETFD) != -1) _exit(3);  // the low descriptor was given back
    fputs("data", f);
    if (tmp_stream_close(f) != 0) _exit(4);
    if (tmp_dir_remove_all(d) != 0) _exit(5);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(base_is_empty());
}

// A termination signal removes every registered file and the directory, then
// the process dies by that same signal.
TEST_F(TmpFileTest, FatalSignalsCleanUpAndKill) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXCPU, SIGXFSZ}) {
    int status = in_child([&] {
      TmpDir* d = tmp_dir_create("tq-", true);
      std::string path = std::string(tmp_dir_path(d)) + "/tq-1";
      tmp_dir_add_file(d, path.c_str());
      FILE* f = tmp_stream_open(path.c_str(), "w+e");
      fputs("spilled", f);
      fflush(f);
      raise(sig);
      _exit(0);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
    EXPECT_TRUE(base_is_empty()) << strsignal(sig);
  }
}

// Thousands of paths, some registered twice, some forgotten again from the
// oldest, the newest and the middle of the registry, one forgotten and then
// registered anew: clean-up, by a signal or by tmp_dir_remove_all, deletes
// exactly the files still registered.
TEST_F(TmpFileTest, RegistryIsASetOfManyPaths) {
  const int n = 3000;
  auto forgotten = [n](int i) { return (i % 3 == 0 || i == 1 || i == n) && i != 3; };
  for (bool by_signal : {false, true}) {
    int status = in_child([&] {
      TmpDir* d = tmp_dir_create("tq-", true);
      std::string dir = tmp_dir_path(d);
      auto name = [&](int i) { return dir + "/tq-" + std::to_string(i); };
      for (int i = 1; i <= n; i++) {
        std::string path = name(i);
        fclose(fopen(path.c_str(), "w"));
        tmp_dir_add_file(d, path.c_str());
        if (i % 7 == 0) tmp_dir_add_file(d, path.c_str());
      }
      for (int i = 1; i <= n; i++)
        if (forgotten(i) || i == 3) tmp_dir_forget_file(d, name(i).c_str());
      tmp_dir_add_file(d, name(3).c_str());
      if (by_signal) raise(SIGTERM);
      // The directory is not empty: its removal is reported.
      if (!freopen("/dev/null", "w", stderr)) _exit(2);
      _exit(tmp_dir_remove_all(d) == -1 ? 0 : 1);
    });
    if (by_signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string dir;
    DIR* base = opendir(base_.c_str());
    while (dirent* e = readdir(base))
      if (e->d_name[0] != '.') dir = base_ + "/" + e->d_name;
    closedir(base);
    ASSERT_FALSE(dir.empty()) << by_signal;
    std::vector<std::string> left, expected;
    DIR* kept = opendir(dir.c_str());
    while (dirent* e = readdir(kept))
      if (e->d_name[0] != '.') left.push_back(e->d_name);
    closedir(kept);
    for (int i = 1; i <= n; i++)
      if (forgotten(i)) expected.push_back("tq-" + std::to_string(i));
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << by_signal;
    std::string cmd = "rm -rf " + dir;
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
}

void ignore_sigint_then_spill() {
  signal(SIGINT, SIG_IGN);
  TmpDir* d = tmp_dir_create("tq-", true);
  if (sigismember(fatal_signal_set(), SIGINT)) _exit(1);
  raise(SIGINT);
  struct stat st;
  if (stat(tmp_dir_path(d), &st) != 0) _exit(2);  // still there
  tmp_dir_remove_all(d);
  _exit(0);
}

// The signal set is computed once per process, so this runs in a freshly
// started copy of the test program.
TEST(TmpFileDeathTest, SignalIgnoredAtStartStaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ignore_sigint_then_spill(), testing::ExitedWithCode(0), "");
}

int action_log = 0;
void first_action() { action_log = action_log * 10 + 1; }
void second_action() { action_log = action_log * 10 + 2; }

TEST(FatalSignalsTest, ActionsRunLastFirstAndOnce) {
  int status = in_child([] {
    at_fatal_signal(first_action);
    at_fatal_signal(second_action);
    run_fatal_signal_actions();
    run_fatal_signal_actions();
    _exit(action_log == 21 ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FatalSignalsTest, OnlyTheOutermostBlockChangesTheMask) {
  auto term_blocked = [] {
    sigset_t now;
    sigprocmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, SIGTERM) == 1;
  };
  block_fatal_signals();
  block_fatal_signals();
  unblock_fatal_signals();
  EXPECT_TRUE(term_blocked());
  unblock_fatal_signals();
  EXPECT_FALSE(term_blocked());
}

}  // namespace
