// The support library's own reporters, used until a program installs its
// own, and the rule that a failure which must not return never does.
#include "failures.h"

#include <cerrno>
#include <csignal>
#include <cstdint>

#include <gtest/gtest.h>

#include "arena.h"

namespace {

void returning_out_of_memory() {}
void returning_inconsistency(const char*) {}

TEST(FailuresDeathTest, DefaultsReportOnStandardErrorAndEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(support_out_of_memory(), testing::ExitedWithCode(1), "^memory exhausted\n$");
  EXPECT_EXIT(support_inconsistency("registry lost"), testing::KilledBySignal(SIGABRT),
              "^INTERNAL ERROR: registry lost\n$");
  EXPECT_EXIT(support_report(3, ENOENT, "cannot open %s", "x"), testing::ExitedWithCode(3),
              "^cannot open x: No such file or directory\n$");
  // The arena has its own handler, with the same default.
  EXPECT_EXIT(
      {
        Arena a;
        a.grow_byte('x');
        a.reserve(SIZE_MAX);  // the size of the object overflows
      },
      testing::ExitedWithCode(1), "^memory exhausted\n$");
}

TEST(FailuresDeathTest, ReportersThatReturnStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        set_failure_reporters({nullptr, returning_out_of_memory, returning_inconsistency});
        support_out_of_memory();
      },
      testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(
      {
        set_failure_reporters({nullptr, returning_out_of_memory, returning_inconsistency});
        support_inconsistency("x");
      },
      testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
