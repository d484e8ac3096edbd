// The program run many times in one process (tests/fuzz/in_process.h) must
// give each run what a fresh process gives: every module's reset has to
// undo what the run before left, whichever way that run ended, and files a
// run writes must not be there for the next.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  std::vector<SandboxFile> files = {};  // in the working directory before the run
};

struct Result {
  std::string out, err;
  int status;
  bool operator==(const Result&) const = default;
};

void PrintTo(const Result& r, std::ostream* os) {
  auto shown = [](const std::string& s) { return s.size() > 2000 ? s.substr(0, 2000) + "..." : s; };
  *os << "status " << r.status << "\nstdout:\n" << shown(r.out) << "stderr:\n" << shown(r.err);
}

constexpr WorkBudget kGenerous = {10000000, 1ul << 30};

Result in_process(const Case& c, bool* needs_sandbox, WorkBudget budget = kGenerous,
                  InProcessRun* details = nullptr) {
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  int saved_in = dup(0), saved_out = dup(1), saved_err = dup(2);
  fflush(stdout);
  fflush(stderr);
  dup2(fileno(out), 1);
  dup2(fileno(err), 2);
  InProcessRun run = run_program_in_process(
      c.argv, c.files, reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), budget);
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  for (int fd : {saved_in, saved_out, saved_err}) close(fd);
  if (details)
    *details = run;
  else
    EXPECT_FALSE(run.stopped);
  *needs_sandbox = run.needs_sandbox;
  Result r{read_whole_stream(out), read_whole_stream(err), run.status};
  fclose(out);
  fclose(err);
  return r;
}

// The program in a new empty directory that is also its TMPDIR, as the
// in-process run sees its scratch directory.
Result fresh_process(const Case& c) {
  char dir[] = "/tmp/tq-fresh-XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  for (const SandboxFile& f : c.files) {
    FILE* file = fopen((std::string(dir) + "/" + f.name).c_str(), "wb");
    fwrite(f.content.data(), 1, f.content.size(), file);
    fclose(file);
  }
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
  posix_spawn_file_actions_addchdir_np(&actions, dir);
  std::vector<char*> args;
  for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::string tmpdir = std::string("TMPDIR=") + dir;
  std::vector<char*> env;
  for (char** e = environ; *e; e++)
    if (strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
  env.push_back(tmpdir.data());
  env.push_back(nullptr);
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, TQ_PROGRAM, &actions, nullptr, args.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Result r{read_whole_stream(out), read_whole_stream(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  fclose(out);
  fclose(err);
  std::filesystem::remove_all(dir);
  return r;
}

int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) n++;
  closedir(d);
  return n;
}

// A megabyte of `c's, more than diversions keep in memory, from a short
// input (d is defined to double its argument); the empty quotes end the
// word, which would go on into the text after it.
std::string megabyte(char c) {
  std::string text(1, c);
  for (int i = 0; i < 20; i++) text = "d(" + text + ")";
  return text + "`'";
}
const std::string kDouble = "define(`d', `$1$1')";

// Each case leaves behind what the next would notice if it were not undone:
// definitions, delimiters, word syntax, diversions and their spill files,
// sync lines, debug and trace settings, debug files, the wrap-up text, the
// call count, the exit status, a run cut short inside a call, and files in
// the working directory.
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
    {{"tq"}, kDouble + "divert(1)" + megabyte('x') + "divert(2)two\ndivert(0)undivert(2)\n"},
    {{"tq"}, kDouble + "divert(1)" + megabyte('x') + "divert(2)" + megabyte('y') + "divert(3)" +
                 megabyte('z') + "tqexit(4)\n"},
    {{"tq"}, "divnum undivert(1)undivert(3)\n"},
    {{"tq", "-s"}, "a\n`b\nc'\n"},
    {{"tq"}, "a\n__line__\n"},
    {{"tq", "-t", "foo", "-daeqxc"}, "define(`foo', `bar($1)')foo(1)traceon(`len')len(`abc')\n"},
    {{"tq"}, "define(`foo', `bar')foo len(`abc') debugmode(`V')foo\n"},
    {{"tq"}, "debugfile(`t.log')traceon(`len')len(`abc')debugfile\ninclude(`t.log')\n"},
    {{"tq", "-dV", "--debugfile=left.log"}, "define(`x', `y')x tqexit(2)\n"},
    {{"tq"}, "include(`left.log')include(`t.log')sinclude(`.')\n"},
    {{"tq"}, "define(`n', mkstemp(`fileXXXXXX'))len(n) include(n)[mkstemp(`/no/dir/XXXXXX')]\n"},
    {{"tq", "-F", "state.f"}, "define(`kept', `K')divert(1)diverted\n"},
    {{"tq", "-F", "state.f"}, "define(`kept', `K')\n", {{"state.f", "old state\n"}}},
    {{"tq", "-R", "state.f"}, "kept\n", {{"state.f", "V1\nT4,1\nkeptK\n"}}},
    {{"tq", "-R", "bad.f"}, "kept\n", {{"bad.f", "V1\nT4,1\nkeptK\nZ\n"}}},
    {{"tq"}, "tqwrap(`wrapped\n')text\n"},
    {{"tq"}, "text only\n"},
    {{"tq"}, "define(`d', `divert(1)pending tqexit(3)')before d after\n"},
    {{"tq"}, "undivert(1)after exit\n"},
    {{"tq", "-L", "5"}, "define(`r', `len(r)')r\n"},
    {{"tq"}, "define(`r', `ifelse(len(`$1'), 8, `done', `r(`x$1')')')r\n"},
    {{"tq"}, "define(`r', `define(`r', `new')r')r(r(r(r)))\n"},
    {{"tq"}, "define(`r', `old')r(define(`r', `new')tqexit(1))\n"},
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
  int descriptors = open_descriptors();
  // Twice through, so that every case also follows the last one.
  for (int pass = 0; pass < 2; pass++) {
    for (const Case& c : kCases) {
      bool needs_sandbox = false;
      Result got = in_process(c, &needs_sandbox);
      EXPECT_FALSE(needs_sandbox) << c.input.substr(0, 80);
      EXPECT_EQ(got, fresh_process(c)) << "input: " << c.input.substr(0, 80);
    }
  }
  EXPECT_EQ(open_descriptors(), descriptors);
}

// Only the sandbox can answer these: the run is refused there and must be
// run in the sandbox, and the runs after it are unaffected.
TEST(InProcessTest, WhatOnlyTheSandboxCanAnswerIsLeftToIt) {
  const std::vector<Case> refused = {
      {{"tq"}, "include(`/proc/self/status')\n"},
      {{"tq"}, "sinclude(`../x')\n"},
      {{"tq"}, "mkstemp(`/fileXXXXXX')\n"},
      {{"tq"}, "debugfile(`/trace.out')\n"},
      {{"tq"}, "define(`s', `mks'`temp')indir(s, `/fileXXXXXX')\n"},
      {{"tq", "-F", "/state.f"}, "\n"},
  };
  // A command never starts: it fails as in the sandbox, which has no shell.
  bool needs_sandbox = true;
  Result command = in_process({{"tq"}, "syscmd(`echo ran')sysval esyscmd(`echo ran')\n"},
                              &needs_sandbox);
  EXPECT_FALSE(needs_sandbox);
  EXPECT_EQ(command, (Result{"127 \n",
                             "tq: syscmd subprocess failed: No such file or directory\n"
                             "tq: esyscmd subprocess failed: No such file or directory\n"
                             "tq:stdin:1: cannot run command `echo ran': No such file or directory\n",
                             0}));
  for (const Case& c : refused) {
    bool needs_sandbox = false;
    in_process(c, &needs_sandbox);
    EXPECT_TRUE(needs_sandbox) << c.input.substr(0, 40);
    const Case after = {{"tq"}, "define(`a', `b')a\n"};
    EXPECT_EQ(in_process(after, &needs_sandbox), fresh_process(after));
    EXPECT_FALSE(needs_sandbox);
  }
}

// A loop is stopped at the end of the call that goes past the budget, the
// same way every time, and the next run starts afresh.
TEST(InProcessTest, LoopsStopAtTheirBudget) {
  struct Loop {
    std::string input;
    WorkBudget budget;
    WorkBudget used;
  };
  // The define is a call too, expanding to nothing.
  const std::vector<Loop> loops = {
      // One call per round, each expanding to one byte.
      {"define(`f', `f')f\n", {100, 1000000}, {101, 100}},
      // Each round's argument grows by three bytes, so the bytes run out
      // first: n rounds expand to 3 * n * (n + 1) / 2 + 4 * n bytes.
      {"define(`f', `f(o($1))')f(1)\n", {1000000, 10000}, {81, 10040}},
  };
  for (const Loop& loop : loops) {
    Result first;
    for (int run = 0; run < 2; run++) {
      bool needs_sandbox = false;
      InProcessRun details;
      Result got = in_process({{"tq"}, loop.input}, &needs_sandbox, loop.budget, &details);
      EXPECT_TRUE(details.stopped) << loop.input;
      EXPECT_EQ(details.used.calls, loop.used.calls) << loop.input;
      EXPECT_EQ(details.used.expansion_bytes, loop.used.expansion_bytes) << loop.input;
      if (run == 0) first = got;
      EXPECT_EQ(got, first) << loop.input;
    }
    const Case after = {{"tq"}, "define(`a', `b')a f\n"};
    bool needs_sandbox = false;
    EXPECT_EQ(in_process(after, &needs_sandbox), fresh_process(after));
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
