// The program run many times in one process (tests/fuzz/in_process.h) must
// give each run what a fresh process gives: every module's reset has to
// undo what the run before left, whichever way that run ended.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "in_process.h"
#include "stdout_capture.h"

extern char** environ;

namespace {

struct Case {
  std::vector<std::string> argv;
  std::string input;
};

struct Result {
  std::string out, err;
  int status;
  bool operator==(const Result&) const = default;
};

void PrintTo(const Result& r, std::ostream* os) {
  *os << "status " << r.status << "\nstdout:\n" << r.out << "stderr:\n" << r.err;
}

Result in_process(const Case& c, bool* needs_sandbox) {
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  int saved_in = dup(0), saved_out = dup(1), saved_err = dup(2);
  fflush(stdout);
  fflush(stderr);
  dup2(fileno(out), 1);
  dup2(fileno(err), 2);
  InProcessRun run = run_program_in_process(
      c.argv, reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), 10000);
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  for (int fd : {saved_in, saved_out, saved_err}) close(fd);
  EXPECT_FALSE(run.stopped);
  *needs_sandbox = run.needs_sandbox;
  Result r{read_whole_stream(out), read_whole_stream(err), run.status};
  fclose(out);
  fclose(err);
  return r;
}

Result fresh_process(const Case& c) {
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  int in[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(write(in[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
  close(in[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
  std::vector<char*> args;
  for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, TQ_PROGRAM, &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Result r{read_whole_stream(out), read_whole_stream(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  fclose(out);
  fclose(err);
  return r;
}

// Each case leaves behind what the next would notice if it were not undone:
// definitions, delimiters, word syntax, diversions, sync lines, debug and
// trace settings, the wrap-up text, the call count, the exit status and a
// run cut short inside a call.
const std::vector<Case> kCases = {
    {{"tq"}, "define(`x', `X')x pushdef(`x', `Y')x\n"},
    {{"tq"}, "x ifdef(`x', `defined', `undefined')\n"},
    {{"tq"}, "changequote([, ])changecom(/*, */)define([q], [Q])q /* q */ `q'\n"},
    {{"tq"}, "define(`q', `Q')`q' # q\nq\n"},
    {{"tq", "-W", "[a-z]+"}, "define(`ab', `X')ab1 ab\n"},
    {{"tq"}, "changeword(`[a-z0-9]+')define(`a1', `Y')a1\n"},
    {{"tq"}, "define(`ab', `yes')ab1 ab a1\n"},
    {{"tq"}, "divert(2)two\ndivert(1)one\ndivert(-1)gone\ndivert(0)zero\n"},
    {{"tq"}, "divnum undivert\n"},
    {{"tq", "-s"}, "a\n`b\nc'\n"},
    {{"tq"}, "a\n__line__\n"},
    {{"tq", "-t", "foo", "-daeqxc"}, "define(`foo', `bar($1)')foo(1)traceon(`len')len(`abc')\n"},
    {{"tq"}, "define(`foo', `bar')foo len(`abc') debugmode(`V')foo\n"},
    {{"tq"}, "tqwrap(`wrapped\n')text\n"},
    {{"tq"}, "text only\n"},
    {{"tq"}, "define(`d', `divert(1)pending tqexit(3)')before d after\n"},
    {{"tq"}, "undivert(1)after exit\n"},
    {{"tq", "-L", "5"}, "define(`r', `len(r)')r\n"},
    {{"tq"}, "define(`r', `ifelse(len(`$1'), 8, `done', `r(`x$1')')')r\n"},
    {{"tq", "-E"}, "eval(`1/0')len\nafter\n"},
    {{"tq"}, "eval(`1+2') incr(4) substr(`hello', 1, 3) translit(`abc', `a-c', `A-C')\n"},
    {{"tq", "-P"}, "tq_define(`m', `M')m define(`m', `N')\n"},
    {{"tq", "-G"}, "define(`m', `M')m format(`%d', 5) unix __unix__\n"},
    {{"tq", "--warn-macro-sequence"}, "define(`w', `$10 $1')w\n"},
    {{"tq", "-H", "3", "-l", "4", "-dV"}, "define(`long', `$1')long(`abcdefgh')\n"},
    {{"tq"}, "regexp(`abcabc', `\\(b\\)c', `[\\1]') patsubst(`aaa', `a', `b')\n"},
    {{"tq", "-Dv=1", "-Uv", "-Dw=2"}, "v w\n"},
    {{"tq"}, "dumpdef(`define')errprint(`to stderr\n')\n"},
    {{"tq"}, "include(`no/such/file')sinclude(`/no-such-file')after\n"},
};

TEST(InProcessTest, RunsInSequenceGiveWhatFreshProcessesGive) {
  // Twice through, so that every case also follows the last one.
  for (int pass = 0; pass < 2; pass++) {
    for (const Case& c : kCases) {
      bool needs_sandbox = false;
      Result got = in_process(c, &needs_sandbox);
      EXPECT_FALSE(needs_sandbox) << c.input;
      EXPECT_EQ(got, fresh_process(c)) << "input: " << c.input;
    }
  }
}

// These would write or read a file that may exist: the run is refused there
// and must be run in the sandbox, and the runs after it are unaffected.
TEST(InProcessTest, FilesAreLeftToTheSandbox) {
  const std::vector<Case> refused = {
      {{"tq"}, "include(`/proc/self/status')\n"},
      {{"tq"}, "sinclude(`.')\n"},
      {{"tq"}, "mkstemp(`fileXXXXXX')\n"},
      {{"tq"}, "debugfile(`trace.out')\n"},
      {{"tq"}, "define(`s', `mks'`temp')indir(s, `fileXXXXXX')\n"},
      {{"tq"}, "divert(1)" + std::string(600000, 'x') + "\n"},
  };
  // A command never starts: it fails as in the sandbox, which has no shell.
  bool needs_sandbox = true;
  Result command = in_process({{"tq"}, "syscmd(`echo ran')sysval esyscmd(`echo ran')\n"},
                              &needs_sandbox);
  EXPECT_FALSE(needs_sandbox);
  EXPECT_EQ(command.out.find("ran"), std::string::npos) << command.out;
  for (const Case& c : refused) {
    bool needs_sandbox = false;
    in_process(c, &needs_sandbox);
    EXPECT_TRUE(needs_sandbox) << c.input.substr(0, 40);
    const Case after = {{"tq"}, "define(`a', `b')a\n"};
    EXPECT_EQ(in_process(after, &needs_sandbox), fresh_process(after));
    EXPECT_FALSE(needs_sandbox);
  }
}

// An empty argument vector (a caller of exec may pass one) leaves the
// program nameless: it calls itself tq in its messages.
TEST(InProcessTest, WithoutArgumentsTheProgramIsCalledTq) {
  bool needs_sandbox = false;
  Result got = in_process({{}, "len(`a\n"}, &needs_sandbox);
  EXPECT_EQ(got, (Result{"", "tq:stdin:1: ERROR: end of file in string\n", 1}));
}

}  // namespace
