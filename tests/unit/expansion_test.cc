// Parameter substitution of user macro bodies.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arena.h"
#include "expansion.h"
#include "settings.h"

namespace {

std::string substitute(const std::string& body, std::vector<std::string> args) {
  Symbol sym;
  sym.name = const_cast<char*>("foo");
  sym.name_len = 3;
  sym.value.type = TD_TEXT;
  sym.value.text = body.c_str();
  sym.value.len = static_cast<int>(body.size());

  args.insert(args.begin(), "foo");
  std::vector<TokenData> data(args.size());
  std::vector<TokenData*> argv;
  for (size_t i = 0; i < args.size(); i++) {
    data[i].type = TD_TEXT;
    data[i].text = data[i].full_text = args[i].c_str();
    data[i].len = static_cast<int>(args[i].size());
    argv.push_back(&data[i]);
  }
  Arena out;
  substitute_body(&out, &sym, static_cast<int>(argv.size()), argv.data());
  return std::string(out.object_base(), out.object_size());
}

TEST(SubstituteBody, References) {
  const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  struct {
    const char* body;
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {"$1-$2-$#", {"x"}, "x--1"},
      {"$0($1)", {"y"}, "foo(y)"},
      {"$#", {}, "0"},
      {"$#", {""}, "1"},  // foo() has one empty argument
      {"[$*]", {"a", "b"}, "[a,b]"},
      {"[$@]", {"a", "b"}, "[`a',`b']"},
      {"[$@]", {"", "", ""}, "[`',`',`']"},
      {"[$*][$@]", {}, "[][]"},
      {"$10", ten, "j"},                      // multi-digit numbers
      {"$010", ten, "j"},                     // leading zeros
      {"$11", ten, ""},                       // beyond the arguments
      {"<$99999999999999999999>", ten, "<>"},  // too large to represent
      {"$$1", {"v"}, "$v"},                   // the byte after "$" is looked at again
      {"${1}", {"v"}, "${1}"},                // braces mean nothing
      {"$x $", {"v"}, "$x $"},                // other bytes and the end stay
      {"no refs", {"v"}, "no refs"},
  };
  for (const auto& c : cases) EXPECT_EQ(substitute(c.body, c.args), c.want) << c.body;

  // Pieces longer than the copies of short ones, and a result that outgrows
  // the arena's first chunk in the middle of the body.
  const std::string long_arg(3000, 'x'), long_text(40, 't');
  EXPECT_EQ(substitute(long_text + "$1" + long_text + "$1$#", {long_arg}),
            long_text + long_arg + long_text + long_arg + "1");
  // An argument is copied with its whole stored length, NUL bytes included.
  EXPECT_EQ(substitute("<$1>", {std::string("a\0b", 3)}), std::string("<a\0b>", 5));
  // "$" is only looked for before the body's first NUL; the rest is copied.
  EXPECT_EQ(substitute(std::string("$1\0$1", 5), {"v"}), std::string("v\0$1", 4));
}

TEST(SubstituteBody, TraditionalTakesOneDigit) {
  const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  settings.traditional = true;
  EXPECT_EQ(substitute("$10|$9|$#", ten), "a0|i|10");
  settings.traditional = false;
  EXPECT_EQ(substitute("$10|$9|$#", ten), "j|i|10");
}

}  // namespace
