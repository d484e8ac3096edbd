/*
 * Runs the directive formatter on tables of templates and arguments, comparing both the text it
 * produces and the warnings it writes to standard error. Each row passes through `check` to
 * `run_format`, which wraps the strings as text tokens, puts the template first, and formats into
 * a new arena. Messages are compared exactly, so a row with an empty message also asserts silence.
 * Cases too large or too unusual for a table call `run_format` directly.
 */
#include "format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "arena.h"
#include "diagnostics.h"
#include "input.h"
#include "token.h"

namespace {

struct Formatted {
  std::string output;
  std::string messages;  // what went to standard error
};

// The tokens hold plain pointers into `texts`, and `argv` points into `tokens`, so both vectors
// must reach their full size before any address is taken; growing either one later would leave
// those pointers dangling.
Formatted run_format(const std::string& tmpl, const std::vector<std::string>& args) {
  std::vector<std::string> texts{tmpl};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<TokenData> tokens(texts.size());
  std::vector<TokenData*> argv;
  for (size_t i = 0; i < texts.size(); i++) {
    tokens[i].type = TD_TEXT;
    tokens[i].text = tokens[i].full_text = texts[i].c_str();
    tokens[i].len = static_cast<int>(texts[i].size());
    argv.push_back(&tokens[i]);
  }
  Arena result;
  // Messages as they read with no input line current.
  set_program_names("tq");
  // With no current line the expected prefix is plain "tq: ", without a file name and line number,
  // so the tables can spell messages out in full.
  location_line = 0;
  // Capture begins just before the call and ends just after it, which keeps the messages of one
  // row out of the next.
  testing::internal::CaptureStderr();
  format_text(&result, static_cast<int>(argv.size()), argv.data());
  Formatted f;
  f.messages = testing::internal::GetCapturedStderr();
  // The result is still an open object in the arena, so it is copied by base and size while
  // `result` is alive; passing the size also keeps any NUL byte visible to the comparison.
  f.output.assign(result.object_base(), result.object_size());
  return f;
}

struct Case {
  std::string tmpl;
  std::vector<std::string> args;
  std::string output;
  std::string messages;
};

const std::string kUnrecognized = "tq: Warning: unrecognized specifier in `";

// Expectations here do not abort, so one run reports every failing row, each identified by its
// template.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Formatted f = run_format(c.tmpl, c.args);
    EXPECT_EQ(f.output, c.output) << "template: " << c.tmpl;
    EXPECT_EQ(f.messages, c.messages) << "template: " << c.tmpl;
  }
}

// Numbers are narrowed to the directive's size: 257 under `%hhd` loses 256 and gives 1, and -1
// under `%hhu` gives 255. A leading zero does not mean octal, so `017` under `%i` prints 17.
TEST(Format, Conversions) {
  check({
      {"%d-%s", {"12", "ab"}, "12-ab", ""},
      {"100%%", {}, "100%", ""},
      {"%%d%d", {"4"}, "%d4", ""},
      {"[%5d|%-5d|%05d]", {"1", "2", "3"}, "[    1|2    |00003]", ""},
      {"%+d,% d", {"5", "5"}, "+5, 5", ""},
      {"%x %X %o %#x", {"255", "255", "8", "255"}, "ff FF 10 0xff", ""},
      {"%#o %#X %u %i", {"8", "255", "-1", "017"}, "010 0XFF 4294967295 17", ""},
      {"%x", {"-1"}, "ffffffff", ""},
      {"%lx", {"-1"}, "ffffffffffffffff", ""},
      {"%ld", {"-9223372036854775808"}, "-9223372036854775808", ""},
      {"%.3s|%5.1f|%e", {"abcdef", "3.14159", "1"}, "abc|  3.1|1.000000e+00", ""},
      {"%g %G %E %F", {"0.0001", "1e20", "2", "1.5"}, "0.0001 1E+20 2.000000E+00 1.500000", ""},
      {"%a %A", {"0x1p3", "1"}, "0x1p+3 0X1P+0", ""},
      {"%#.3g", {"1"}, "1.00", ""},
      {"%f %g", {"inf", "nan"}, "inf nan", ""},
      {"%'d %'f %'i", {"1234567", "1.5", "1000"}, "1234567 1.500000 1000", ""},
      {"%hhd %hd %hhu", {"257", "65537", "-1"}, "1 1 255", ""},
      {"%c%c", {"65", "66"}, "AB", ""},
      {"[%3c|%-3c]", {"65", "66"}, "[  A|B  ]", ""},
      {"[%5c][%-5c]", {"0", "0"}, "[    ][]", ""},  // output stops at the NUL
      {"%.0s|%.s|%.*s", {"abc", "abc", "-1", "abc"}, "||abc", ""},
      // Flags count once and are rebuilt in a fixed order; "-" beats "0".
      {"[%-+-5d|%0-5d|%++d]", {"3", "3", "3"}, "[+3   |3    |+3]", ""},
      {"[%*d]", {"4", "7"}, "[   7]", ""},
      {"[%-*d]", {"-4", "7"}, "[7   ]", ""},
      {"[%*d]", {"-4", "7"}, "[7   ]", ""},
      {"%.*d", {"3", "7"}, "007", ""},
      {"[%.d]", {"0"}, "[]", ""},
      {"[%*.*s]", {"5", "2", "abcdef"}, "[   ab]", ""},
      {"[%4294967297d]", {"5"}, "[5]", ""},  // widths wrap like all numbers
      {"\xe9%s\x80", {"\xff"}, "\xe9\xff\x80", ""},
  });
}

// An absent argument reads as zero or empty text without a message, whereas an empty argument that
// is present draws a warning under a numeric directive. Surplus arguments are ignored, and the
// template is not repeated for them.
TEST(Format, MissingAndExtraArguments) {
  check({
      {"%d %d", {"1"}, "1 0", ""},
      {"%d", {"1", "2"}, "1", ""},
      {"[%s|%f|%c|%ld|%*d]", {}, "[|0.000000||0|0]", ""},
      {"plain", {"x"}, "plain", ""},
      {"", {}, "", ""},
  });
}

// Scanning resumes after the character that caused the rejection: `%lld` fails at the second `l`,
// so its `d` comes out as ordinary text. A rejected directive takes no value argument, which is
// why `%ls/%s` gives `/a`.
TEST(Format, RejectedDirectives) {
  // The warning quotes the whole template, not just the bad directive, so four rejections in one
  // template give four identical lines.
  auto warned = [](const std::string& tmpl) { return kUnrecognized + tmpl + "'\n"; };
  check({
      {"abc%", {}, "abc", warned("abc%")},
      {"%.2c", {"65"}, "", warned("%.2c")},
      {"%ls", {"x"}, "", warned("%ls")},
      {"%+s", {"x"}, "", warned("%+s")},
      {"%#d", {"1"}, "", warned("%#d")},
      {"%hf", {"1"}, "", warned("%hf")},
      {"%q", {}, "", warned("%q")},
      {"%lld", {"1"}, "d", warned("%lld")},
      {"%ls/%s", {"a", "b"}, "/a", warned("%ls/%s")},
      {"%hhhd", {"1"}, "d", warned("%hhhd")},
      {"%jd%zd%Ld%td", {}, "dddd", warned("%jd%zd%Ld%td") + warned("%jd%zd%Ld%td") +
                                       warned("%jd%zd%Ld%td") + warned("%jd%zd%Ld%td")},
      {"%5%", {}, "", warned("%5%")},
      {"%'x", {"1"}, "", warned("%'x")},
      {"% u", {"1"}, "", warned("% u")},
      {"%0s", {"a"}, "", warned("%0s")},
      {"%#c", {"65"}, "", warned("%#c")},
      {"%lc", {"65"}, "", warned("%lc")},
      {"%hs", {"a"}, "", warned("%hs")},
      {"%ha", {"1"}, "", warned("%ha")},
      {"%n", {}, "", warned("%n")},
      {"%p", {}, "", warned("%p")},
      {"a%\x80z", {}, "az", warned("a%\x80z")},
      {"%-", {}, "", warned("%-")},
      {"%l", {}, "", warned("%l")},
      // Arguments taken by "*" before the rejection stay taken.
      {"%*q%d", {"5", "6"}, "6", warned("%*q%d")},
  });
}

// A conversion reports one problem at most: ` 4294967296` mentions its leading whitespace but not
// its overflow. Out of range values wrap for `%d`, where 4294967296 becomes 0, but stop at the
// largest value for `%ld`.
TEST(Format, ArgumentConversionWarnings) {
  check({
      {"%d", {"3x"}, "3", "tq: non-numeric argument 3x\n"},
      {"%d", {"x"}, "0", "tq: non-numeric argument x\n"},
      {"%d", {"5 "}, "5", "tq: non-numeric argument 5 \n"},
      {"%d", {""}, "0", "tq: empty string treated as 0\n"},
      {"%d", {" 5"}, "5", "tq: leading whitespace ignored\n"},
      {"%d", {"4294967296"}, "0", "tq: numeric overflow detected\n"},
      {"%d", {"-2147483649"}, "2147483647", "tq: numeric overflow detected\n"},
      {"%d", {"2147483647"}, "2147483647", ""},
      {"%d", {" 4294967296"}, "0", "tq: leading whitespace ignored\n"},
      {"%ld", {"99999999999999999999"}, "9223372036854775807",
       "tq: numeric overflow detected\n"},
      {"%ld", {"4294967296"}, "4294967296", ""},
      {"%ld", {""}, "0", "tq: empty string treated as 0\n"},
      {"%f", {"1e400"}, "inf", "tq: numeric overflow detected\n"},
      {"%.1f", {"2.5z"}, "2.5", "tq: non-numeric argument 2.5z\n"},
      {"%.1f", {"\t1"}, "1.0", "tq: leading whitespace ignored\n"},
      {"%f", {""}, "0.000000", "tq: empty string treated as 0\n"},
      {"%c", {""}, "", "tq: empty string treated as 0\n"},
      {"[%*d]", {"x", "1"}, "[1]", "tq: non-numeric argument x\n"},
      {"%s", {""}, "", ""},  // text needs no conversion
  });
}

// A refused directive contributes nothing, while the text around it is kept: `a%2000000000db`
// gives `ab`.
TEST(Format, OutputTooLongForOneDirective) {
  const std::string too_long = "tq: Warning: formatted output too long in `";
  auto warned = [&](const std::string& tmpl) { return too_long + tmpl + "'\n"; };
  auto start = std::chrono::steady_clock::now();
  check({
      {"a%2000000000db", {"1"}, "ab", warned("a%2000000000db")},
      {"%.2000000000f", {"1"}, "", warned("%.2000000000f")},
      {"%.2000000000d", {"1"}, "", warned("%.2000000000d")},
      {"%*s", {"-2147483648", "x"}, "", warned("%*s")},
      {"%2147483648d", {"1"}, "", warned("%2147483648d")},  // wraps to INT_MIN
      {"%2000000000c", {"65"}, "", warned("%2000000000c")},
      // A huge precision on a short text stays short.
      {"%.2000000000s", {"abc"}, "abc", ""},
  });
  // Refused before any padding is produced.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // A large but acceptable width is still honoured in full: 99999 spaces and one digit make 100000
  // bytes.
  Formatted wide = run_format("%100000d", {"7"});
  EXPECT_EQ(wide.output, std::string(99999, ' ') + "7");
  EXPECT_EQ(wide.messages, "");
}

TEST(Format, LongArgumentTextIsNotCut) {
  // Only padding asked for by the template is limited, not the text it formats.
  const std::string big(17 << 20, 'x');
  // None of these templates asks for padding: the text is 17825792 bytes, longer than the width 5
  // and shorter than the precision 20000000.
  for (const char* tmpl : {"%s", "[%-5s]", "%.20000000s"}) {
    Formatted f = run_format(tmpl, {big});
    const std::string expected = tmpl[0] == '[' ? "[" + big + "]" : big;
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text; the size is
    // reported instead.
    EXPECT_TRUE(f.output == expected) << tmpl << ": " << f.output.size() << " bytes";
    EXPECT_EQ(f.messages, "") << tmpl;
  }
  // This width exceeds the text by 2174208 bytes, so padding is needed and the entire directive is
  // refused, including the text.
  Formatted padded = run_format("%20000000s", {big});
  EXPECT_EQ(padded.output, "");
  EXPECT_EQ(padded.messages, "tq: Warning: formatted output too long in `%20000000s'\n");
}

TEST(Format, TemplateEndsAtEmbeddedNul) {
  // The explicit length 6 keeps the NUL and the second `%d` in the string; without it the
  // constructor would stop at the NUL and the case would test nothing.
  std::string tmpl("a%d\0%d", 6);
  Formatted f = run_format(tmpl, {"1", "2"});
  EXPECT_EQ(f.output, "a1");
  EXPECT_EQ(f.messages, "");
}

}  // namespace
