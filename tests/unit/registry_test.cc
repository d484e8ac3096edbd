// The builtin registry's lookups, the shared argument helpers and the
// decoding of debug flag strings.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtin/builtin.h"
#include "settings.h"
#include "tracing.h"

namespace {

// Macro arguments as the engine hands them over: element 0 is the name.
struct Args {
  std::vector<TokenData> data;
  // Points into data, so it is filled only once data has stopped growing: a push_back may move the
  // elements. A copy of an Args would still point into the original's data.
  std::vector<TokenData*> ptrs;
  explicit Args(std::vector<const char*> texts) {
    for (const char* t : texts) {
      TokenData td;
      td.type = TD_TEXT;
      // The text is borrowed, not copied, so the strings passed in must outlive the Args; the
      // tests pass literals.
      td.text = td.full_text = t;
      td.len = static_cast<int>(strlen(t));
      data.push_back(td);
    }
    for (auto& td : data) ptrs.push_back(&td);
  }
  int argc() const { return static_cast<int>(ptrs.size()); }
  TokenData** argv() { return ptrs.data(); }
};

TEST(BuiltinLookup, EveryEntryIsFoundByItsNameAndByItsHandler) {
  int entries = 0;
  for (const BuiltinDesc* d = builtin_table; d->name; d++, entries++) {
    EXPECT_EQ(find_builtin_by_name(d->name), d) << d->name;
    // A handler shared by two entries would make defn and dumpdef name the
    // wrong builtin.
    EXPECT_EQ(find_builtin_by_handler(d->handler), d) << d->name;
  }
  // Adding or removing a builtin changes this number. Without it, a table cut short by an early
  // null name would still pass the loop above.
  EXPECT_EQ(entries, 45);
}

TEST(BuiltinLookup, UnknownNamesGiveThePlaceholder) {
  // Matching is exact: another case or a trailing space makes a name unknown, and the empty string
  // is just one more unknown name.
  for (const char* name : {"nosuch", "", "placeholder", "tq_define", "Define", "define "})
    EXPECT_EQ(find_builtin_by_name(name), &placeholder_builtin) << '"' << name << '"';
  EXPECT_EQ(find_builtin_by_handler(placeholder_builtin.handler), &placeholder_builtin);
  // A null handler gives a null pointer, whereas an unknown name gives the placeholder.
  EXPECT_EQ(find_builtin_by_handler(nullptr), nullptr);
  EXPECT_EQ(placeholder_builtin.flags & (BUILTIN_TAKES_BUILTIN_ARGS | BUILTIN_NEEDS_OPEN_PAREN), 0);
}

struct NumericCase {
  const char* text;
  bool ok;
  int value;
  const char* warning;  // "" for none
};

TEST(ParseNumericArg, ValuesAndWarnings) {
  // On 64-bit overflow the expected values are the low 32 bits of the nearest limit: all ones,
  // read as -1, for the largest and all zeros for the smallest. 4294967297 is 2^32 + 1, hence 1.
  // 2147483648 is 2^31 and becomes the lowest int, spelled as a subtraction because 2147483648
  // itself does not fit an int.
  const NumericCase cases[] = {
      {"42", true, 42, ""},
      {"-17", true, -17, ""},
      {"+8", true, 8, ""},
      {"007", true, 7, ""},
      {"", true, 0, "empty string treated as 0 in builtin `incr'"},
      {" 5", true, 5, "leading whitespace ignored in builtin `incr'"},
      {"\t\n-3", true, -3, "leading whitespace ignored in builtin `incr'"},
      {"5 ", false, 0, "non-numeric argument to builtin `incr'"},
      {"x", false, 0, "non-numeric argument to builtin `incr'"},
      {"0x10", false, 0, "non-numeric argument to builtin `incr'"},
      {"-", false, 0, "non-numeric argument to builtin `incr'"},
      {" ", false, 0, "non-numeric argument to builtin `incr'"},
      // Fits in 64 bits: silently wraps to the low 32.
      {"4294967297", true, 1, ""},
      {"2147483648", true, -2147483647 - 1, ""},
      {"99999999999999999999", true, -1, "numeric overflow detected in builtin `incr'"},
      {"-99999999999999999999", true, 0, "numeric overflow detected in builtin `incr'"},
      // The white-space warning wins over the overflow warning.
      {" 99999999999999999999", true, -1, "leading whitespace ignored in builtin `incr'"},
  };
  Args args({"incr"});
  for (const NumericCase& c : cases) {
    // No row expects 12345, so a call that reports success without storing a value fails the
    // comparison.
    int value = 12345;
    testing::internal::CaptureStderr();
    bool ok = parse_numeric_arg(args.argv(), c.text, &value);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    if (*c.warning) {
      EXPECT_NE(err.find(c.warning), std::string::npos) << '"' << c.text << "\": " << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(err, "") << '"' << c.text << '"';
    }
  }
}

TEST(CheckArgCount, TooFewFailsTooManyOnlyWarnsQuietSilencesBoth) {
  struct Case {
    // All three count the name in element 0, so min 2 asks for one real argument. A max of 0 sets
    // no upper limit: 9 elements against 2 and 0 pass without a warning.
    int argc, min, max;
    bool quiet, good;
    const char* warning;
  } cases[] = {
      {1, 2, 3, false, false, "Warning: too few arguments to builtin `define'"},
      {2, 2, 3, false, true, ""},
      {3, 2, 3, false, true, ""},
      {4, 2, 3, false, true, "Warning: excess arguments to builtin `define' ignored"},
      {9, 2, 0, false, true, ""},
      {1, 0, 0, false, true, ""},
      {1, 2, 3, true, false, ""},
      {4, 2, 3, true, true, ""},
  };
  Args args({"define", "a", "b", "c", "d", "e", "f", "g", "h"});
  for (const Case& c : cases) {
    settings.quiet = c.quiet;
    testing::internal::CaptureStderr();
    bool good = check_arg_count(args.argv(), c.argc, c.min, c.max);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(good, c.good) << c.argc << " " << c.min << " " << c.max;
    if (*c.warning)
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    else
      EXPECT_EQ(err, "");
  }
  // The setting is global, so later tests in this process would otherwise inherit the last case's
  // true.
  settings.quiet = false;
}

TEST(DecodeDebugFlags, LettersShorthandAndRejects) {
  struct Case {
    const char* text;
    // Letters are or-ed, so "aa" stays 1 and "ex" is 2 | 512 = 514; V sets all ten bits, 1 + 2 +
    // ... + 512 = 1023. One unknown letter makes the whole result -1, even after V.
    int value;
  } cases[] = {
      {nullptr, DEBUG_ARGS | DEBUG_EXPANSION | DEBUG_QUOTE},
      {"", 7},
      {"a", 1}, {"e", 2}, {"q", 4}, {"t", 8}, {"l", 16},
      {"f", 32}, {"p", 64}, {"c", 128}, {"i", 256}, {"x", 512},
      {"V", 1023},
      {"aa", 1},
      {"Vz", -1},
      {"ex", 2 | 512},
      {"A", -1},
      {"a e", -1},
      {"+a", -1},  // signs belong to debugmode, not to the decoder
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode_debug_flags(c.text), c.value) << (c.text ? c.text : "(none)");
}

}  // namespace
