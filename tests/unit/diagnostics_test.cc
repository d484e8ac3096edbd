#include "diagnostics.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "project_info.h"
#include "settings.h"

namespace {

// Runs f with standard error captured and returns what it wrote.
template <typename F>
std::string stderr_of(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

class Diagnostics : public testing::Test {
 protected:
  void SetUp() override {
    set_program_names("/usr/local/bin/tq");
    run_status = 0;
    diag_warning_status = 0;
    failure_status = 1;
    settings.fatal_warnings = false;
  }
  // Other suites in this binary expect the plain "tq:" prefix.
  void TearDown() override {
    set_program_names("tq");
    run_status = 0;
    diag_warning_status = 0;
    settings.fatal_warnings = false;
  }
};

TEST_F(Diagnostics, LineForms) {
  EXPECT_EQ(stderr_of([] { diag_report_at(0, 0, "in.tq", 12, "undefined macro `%s'", "foo"); }),
            "tq:in.tq:12: undefined macro `foo'\n");
  EXPECT_EQ(stderr_of([] { diag_report_at(0, 0, "in.tq", 0, "undefined macro `%s'", "foo"); }),
            "tq: undefined macro `foo'\n");
  EXPECT_EQ(stderr_of([] { diag_plain(0, ENOENT, "cannot open `%s'", "x.tq"); }),
            "tq: cannot open `x.tq': No such file or directory\n");
  // A plain diagnostic never carries a location, whatever is current.
  EXPECT_EQ(stderr_of([] { diag_plain(0, 0, "bad debug flags: `%s'", "z"); }),
            "tq: bad debug flags: `z'\n");
}

TEST_F(Diagnostics, ProgramNames) {
  struct Case {
    const char* argv0;
    const char* invocation;
    const char* short_form;
  };
  const Case cases[] = {
      {"tq", "tq", "tq"},
      {"/usr/local/bin/tq", "/usr/local/bin/tq", "tq"},
      {"./tq", "./tq", "tq"},
      {"build/.libs/lt-tq", "tq", "tq"},
      {"/x/.libs/tq", "tq", "tq"},
      {"/x/libs/lt-tq", "/x/libs/lt-tq", "lt-tq"},
  };
  for (const Case& c : cases) {
    set_program_names(c.argv0);
    EXPECT_STREQ(invocation_name(), c.invocation) << c.argv0;
    EXPECT_STREQ(short_name(), c.short_form) << c.argv0;
  }
}

TEST_F(Diagnostics, FatalWarningsOnceMarksTheRunFailedByReportsOnly) {
  settings.fatal_warnings = true;
  stderr_of([] { diag_plain(0, 0, "plain"); });
  EXPECT_EQ(run_status, 0);
  stderr_of([] { report_warning("a warning"); });
  EXPECT_EQ(run_status, 1);
}

TEST_F(Diagnostics, WithoutFatalWarningsOnlyErrorsSetTheStatus) {
  stderr_of([] { report_warning("a warning"); });
  EXPECT_EQ(run_status, 0);
  stderr_of([] { report_error(0, "an error"); });
  EXPECT_EQ(run_status, 1);
}

TEST_F(Diagnostics, NonzeroStatusEndsTheProcess) {
  EXPECT_EXIT(diag_report(1, 0, "stop here"), testing::ExitedWithCode(1), "^tq: stop here\n$");
  EXPECT_EXIT(diag_fatal_at(0, "f.tq", 3, "end of file in string"), testing::ExitedWithCode(1),
              "^tq:f.tq:3: end of file in string\n$");
  EXPECT_EXIT(diag_plain(63, 0, "version mismatch"), testing::ExitedWithCode(63), "");
  EXPECT_EXIT(
      {
        diag_warning_status = 1;  // -E -E: the first warning stops the run
        report_warning("first");
        fputs("not reached", stderr);
      },
      testing::ExitedWithCode(1), "^tq: first\n$");
  EXPECT_EXIT(
      {
        failure_status = 4;
        memory_exhausted();
      },
      testing::ExitedWithCode(4), "^tq: memory exhausted\n$");
}

TEST_F(Diagnostics, FormattedOutputFailureIsFatalUnlessItIsAWriteError) {
  // A write error is left for the checked close at exit.
  FILE* read_only = fopen("/dev/null", "r");
  ASSERT_NE(read_only, nullptr);
  EXPECT_LT(xfprintf(read_only, "%s", "text"), 0);
  fclose(read_only);
  // A conversion the C locale cannot do ends the run.
  EXPECT_EXIT(
      {
        failure_status = 3;
        FILE* f = tmpfile();
        xfprintf(f, "%ls", L"\u00e9");
      },
      testing::ExitedWithCode(3), "^tq: cannot perform formatted output: .+\n$");
}

TEST_F(Diagnostics, CloseStreamReportsAnEarlierWriteError) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  fputs("data", f);
  EXPECT_EQ(close_stream(f), 0);

  // The error indicator alone: failure, but no system error to show.
  FILE* g = fopen("/dev/null", "r");
  ASSERT_NE(g, nullptr);
  fputc('x', g);  // writing to a read-only stream sets the indicator
  ASSERT_TRUE(ferror(g));
  EXPECT_EQ(close_stream(g), -1);
  EXPECT_EQ(errno, 0);
}

std::string crash_line(const char* description) {
  return std::string("/usr/local/bin/tq: internal error detected; please report this bug to <") +
         kBugReportAddress + ">: " + description + "\n";
}

TEST_F(Diagnostics, FatalSignalsEndWithStatus2) {
  EXPECT_EXIT(
      {
        install_fatal_signal_handling();
        abort();
      },
      testing::ExitedWithCode(2), "^" + crash_line("Aborted") + "$");
  EXPECT_EXIT(
      {
        install_fatal_signal_handling();
        internal_error("recursive push_string!");
      },
      testing::ExitedWithCode(2),
      "^tq: INTERNAL ERROR: recursive push_string!\n" + crash_line("Aborted") + "$");
  // A stray pointer far from the stack is a crash, not an overflow.
  EXPECT_EXIT(
      {
        install_fatal_signal_handling();
        volatile uintptr_t stray = 16;
        *reinterpret_cast<volatile int*>(stray) = 1;
      },
      testing::ExitedWithCode(2), "^" + crash_line("Segmentation fault") + "$");
  EXPECT_EXIT(
      {
        install_fatal_signal_handling();
        raise(SIGSEGV);
      },
      testing::ExitedWithCode(2), "Segmentation fault");
}

// Deep enough to exhaust any stack; the buffer keeps each frame large and
// the use after the call keeps the recursion from becoming a loop.
int recurse(int depth) {
  if (depth < 0) return 0;
  volatile char frame[512];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[(depth * 7) % sizeof frame];
}

TEST_F(Diagnostics, StackOverflowIsReportedAndEndsWithFailureStatus) {
  EXPECT_EXIT(
      {
        if (!install_fatal_signal_handling()) exit(99);
        recurse(0);
      },
      testing::ExitedWithCode(1), "^tq: stack overflow\n$");
  EXPECT_EXIT(
      {
        install_fatal_signal_handling();
        failure_status = 5;  // as left by tqexit
        recurse(0);
      },
      testing::ExitedWithCode(5), "stack overflow");
}

}  // namespace
