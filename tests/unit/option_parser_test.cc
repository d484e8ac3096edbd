#include "command_line.h"
#include "option_parser.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The program's own table, so that the cases check what the program parses.
const char* const kShort = kShortOptions;
const LongOption* const kLong = kLongOptions;

struct ParseResult {
  std::string events;    // "code:arg" items separated by spaces
  std::string messages;  // everything the parser wrote
  int index = 0;         // parser index after OPTION_END or the first error
};

std::string code_name(int code) {
  if (code == OPTION_OPERAND) return "op";
  if (code == OPTION_ERROR) return "?";
  if (code >= 256) return std::to_string(code);
  return std::string(1, static_cast<char>(code));
}

// Parses words (argv[0] included) until the end or the first error, which
// is where the program stops too (or on past errors, as another caller may).
ParseResult parse(std::vector<std::string> words, const LongOption* table = kLong,
                  const char* short_options = kShort, bool past_errors = false) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char* buffer = nullptr;
  size_t size = 0;
  FILE* messages = open_memstream(&buffer, &size);

  OptionParser p;
  p.argc = static_cast<int>(words.size());
  p.argv = argv.data();
  p.short_options = short_options;
  p.long_options = table;
  p.messages = messages;
  ParseResult run;
  for (;;) {
    int code = next_option(&p);
    if (code == OPTION_END) break;
    if (!run.events.empty()) run.events += ' ';
    run.events += code_name(code);
    if (p.arg) run.events += std::string(":") + p.arg;
    if (code == OPTION_ERROR && !past_errors) break;
  }
  run.index = p.index;
  fclose(messages);
  run.messages.assign(buffer, size);
  free(buffer);
  return run;
}

struct AcceptedCase {
  std::vector<std::string> words;
  std::string events;
  int index;
};

TEST(OptionParser, AcceptsWordsInCommandLineOrder) {
  const AcceptedCase cases[] = {
      // Clusters, attached and detached arguments, operands in between.
      {{"tq", "-Qs", "a.tq", "-DNAME=1", "-D", "X", "b"},
       "Q s op:a.tq D:NAME=1 D:X op:b", 7},
      {{"tq", "-EEQ"}, "E E Q", 2},
      {{"tq", "-QDfoo=bar"}, "Q D:foo=bar", 2},
      // A required argument is taken even when it looks like an option.
      {{"tq", "-D", "-Q", "--", "x"}, "D:-Q", 4},
      {{"tq", "--define", "--quiet"}, "D:--quiet", 3},
      // "-" is an operand; "--" ends the options and the rest are left.
      {{"tq", "-", "-Q", "--", "-Q", "y"}, "op:- Q", 4},
      {{"tq", "--"}, "", 2},
      {{"tq"}, "", 1},
      // -d takes only the rest of its own word.
      {{"tq", "-daeq"}, "d:aeq", 2},
      {{"tq", "-d", "aeq"}, "d op:aeq", 3},
      {{"tq", "-Qd"}, "Q d", 2},
      // Long options: exact match beats a longer name with the same prefix,
      // unique prefixes are accepted, "=" supplies a value.
      {{"tq", "--debug"}, "d", 2},
      {{"tq", "--debug=aeq"}, "d:aeq", 2},
      {{"tq", "--debugf"}, "256", 2},
      {{"tq", "--debugfile", "out"}, "256 op:out", 3},
      {{"tq", "--debugfile="}, "256:", 2},
      {{"tq", "--def", "A"}, "D:A", 3},
      {{"tq", "--define=A=1"}, "D:A=1", 2},
      {{"tq", "--define="}, "D:", 2},
      {{"tq", "--qu", "--sil", "--syn"}, "Q Q s", 4},
      {{"tq", "--warn-macro-sequence"}, "258", 2},
      {{"tq", "--warn=x"}, "258:x", 2},
      {{"tq", "--zub", "--trad", "--he"}, "g G 259", 4},
      {{"tq", "--conf", "--make-d=x.d", "--make-t", "all"}, "261 262:x.d 263:all", 5},
      {{"tq", "--ca", "--call-stats=out"}, "264 264:out", 3},
  };
  for (const AcceptedCase& c : cases) {
    ParseResult run = parse(c.words);
    std::string line;
    for (const std::string& w : c.words) line += w + ' ';
    EXPECT_EQ(run.events, c.events) << line;
    EXPECT_EQ(run.index, c.index) << line;
    EXPECT_EQ(run.messages, "") << line;
  }
}

struct RejectedCase {
  std::vector<std::string> words;
  std::string events;   // accepted before the error, then "?"
  std::string message;  // the parser's whole output
};

TEST(OptionParser, RejectsWithExactlyOneMessage) {
  const RejectedCase cases[] = {
      {{"./bin/tq", "-q"}, "?", "./bin/tq: invalid option -- 'q'\n"},
      {{"tq", "-Qx"}, "Q ?", "tq: invalid option -- 'x'\n"},
      {{"tq", "-:"}, "?", "tq: invalid option -- ':'\n"},
      {{"tq", "-;"}, "?", "tq: invalid option -- ';'\n"},
      {{"tq", "-Q-"}, "Q ?", "tq: invalid option -- '-'\n"},
      {{"tq", "-D"}, "?", "tq: option requires an argument -- 'D'\n"},
      {{"tq", "-sD"}, "s ?", "tq: option requires an argument -- 'D'\n"},
      {{"tq", "--quiet=1"}, "?", "tq: option '--quiet' doesn't allow an argument\n"},
      {{"tq", "--qu=1"}, "?", "tq: option '--quiet' doesn't allow an argument\n"},
      {{"tq", "--frozen"}, "?", "tq: unrecognized option '--frozen'\n"},
      {{"tq", "--frozen=3"}, "?", "tq: unrecognized option '--frozen=3'\n"},
      {{"tq", "--reload-state"}, "?", "tq: option '--reload-state' requires an argument\n"},
      {{"tq", "--rel"}, "?", "tq: option '--reload-state' requires an argument\n"},
      {{"tq", "--deb"}, "?",
       "tq: option '--deb' is ambiguous; possibilities: '--debug' '--debugfile'\n"},
      {{"tq", "--deb=x"}, "?",
       "tq: option '--deb=x' is ambiguous; possibilities: '--debug' '--debugfile'\n"},
      {{"tq", "--d"}, "?",
       "tq: option '--d' is ambiguous; possibilities: '--debug' '--define' "
       "'--debugfile' '--diversions'\n"},
      {{"tq", "--s"}, "?",
       "tq: option '--s' is ambiguous; possibilities: '--silent' '--synclines'\n"},
      {{"tq", "--make=x"}, "?",
       "tq: option '--make=x' is ambiguous; possibilities: '--make-deps' '--make-target'\n"},
      {{"tq", "--c"}, "?",
       "tq: option '--c' is ambiguous; possibilities: '--confine' '--call-stats'\n"},
      {{"tq", "--make-deps"}, "?", "tq: option '--make-deps' requires an argument\n"},
      {{"tq", "--confine=1"}, "?", "tq: option '--confine' doesn't allow an argument\n"},
  };
  for (const RejectedCase& c : cases) {
    ParseResult run = parse(c.words);
    EXPECT_EQ(run.events, c.events) << c.words[1];
    EXPECT_EQ(run.messages, c.message) << c.words[1];
  }
}

TEST(OptionParser, PrefixOfSeveralOptionsOfOneKindIsAccepted) {
  const LongOption table[] = {
      {"quiet", OPTION_NO_ARG, 'Q'},
      {"quieter", OPTION_NO_ARG, 'Q'},
      {"quip", OPTION_REQUIRED_ARG, 'q'},
      {"quit", OPTION_NO_ARG, 'Q'},
      {nullptr, OPTION_NO_ARG, 0},
  };
  EXPECT_EQ(parse({"tq", "--quie"}, table).events, "Q");
  // The list shows the first candidate and those that differ from it.
  ParseResult run = parse({"tq", "--qui"}, table);
  EXPECT_EQ(run.events, "?");
  EXPECT_EQ(run.messages, "tq: option '--qui' is ambiguous; possibilities: '--quiet' '--quip'\n");
}

// The parser with tables of another program: letters without the leading
// "-", no long options at all; after a bad letter inside a cluster the rest
// of the cluster is still read.
TEST(OptionParser, ServesOtherTablesAndGoesOnAfterErrors) {
  ParseResult run = parse({"prog", "-xa", "--all", "-b", "v", "w"}, nullptr, "ab:", true);
  EXPECT_EQ(run.events, "? a ? b:v op:w");
  EXPECT_EQ(run.messages, "prog: invalid option -- 'x'\nprog: unrecognized option '--all'\n");
  EXPECT_EQ(run.index, 6);
}

}  // namespace
