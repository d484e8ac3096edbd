// Number and argument-list text shared by the engine and the builtins.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arena.h"
#include "text_helpers.h"
#include "tokenizer.h"

namespace {

std::string number(int value) {
  Arena out;
  int_to_text(&out, value);
  return std::string(out.object_base(), out.object_size());
}

TEST(IntToText, DigitsAndSign) {
  struct {
    int value;
    const char* want;
  } cases[] = {
      {0, "0"},       {7, "7"},         {-7, "-7"},
      {10, "10"},     {99, "99"},       {100, "100"},
      {-1009, "-1009"},                 {20000, "20000"},
      {INT_MAX, "2147483647"},
      {INT_MIN, "-2147483648"},  // the magnitude does not fit an int
  };
  for (const auto& c : cases) EXPECT_EQ(number(c.value), c.want) << c.value;
}

std::string joined(std::vector<std::string> args, char sep, bool quoted) {
  std::vector<TokenData> data(args.size() + 1);
  std::vector<TokenData*> argv;
  data[0].type = TD_TEXT;
  data[0].text = data[0].full_text = "name";
  data[0].len = 4;
  for (size_t i = 0; i < args.size(); i++) {
    data[i + 1].type = TD_TEXT;
    data[i + 1].text = data[i + 1].full_text = args[i].c_str();
    data[i + 1].len = static_cast<int>(args[i].size());
  }
  for (auto& d : data) argv.push_back(&d);
  Arena out;
  join_args(&out, static_cast<int>(argv.size()), argv.data(), sep, quoted);
  return std::string(out.object_base(), out.object_size());
}

TEST(JoinArgs, SeparatorsAndQuotes) {
  EXPECT_EQ(joined({}, ',', true), "");
  EXPECT_EQ(joined({"a"}, ',', true), "`a'");
  EXPECT_EQ(joined({"a", "b"}, ',', false), "a,b");
  EXPECT_EQ(joined({"a", "b", "c"}, ' ', false), "a b c");
  // Empty arguments keep their separators and quotes.
  EXPECT_EQ(joined({"", "", ""}, ',', true), "`',`',`'");
  EXPECT_EQ(joined({"", ""}, ',', false), ",");
  // The whole stored length is used, NUL bytes included.
  EXPECT_EQ(joined({std::string("a\0b", 3)}, ',', false), std::string("a\0b", 3));
}

TEST(JoinArgs, UsesTheCurrentQuotes) {
  set_quotes("<<", ">>");
  EXPECT_EQ(joined({"x", "y"}, ',', true), "<<x>>,<<y>>");
  set_quotes(nullptr, nullptr);
  EXPECT_EQ(joined({"x"}, ',', true), "`x'");
}

}  // namespace

namespace {

// copy_short picks its moves by length: every length up to 16 copies
// exactly its bytes, none before or after them.
TEST(CopyShort, CopiesExactlyTheGivenBytes) {
  const std::string source = "0123456789abcdefghij";
  for (size_t len = 0; len <= 16; len++) {
    std::string dest(24, '.');
    copy_short(&dest[4], source.data() + 2, len);
    std::string want = "...." + source.substr(2, len) + std::string(20 - len, '.');
    EXPECT_EQ(dest, want) << "length " << len;
  }
}

}  // namespace
