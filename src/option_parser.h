// Command-line option parser in the getopt_long manner: short options
// clustered behind one dash, long options behind two dashes (abbreviations
// accepted), and every other word returned in order as an operand.
#pragma once

#include <cstdio>

enum OptionArgKind { OPTION_NO_ARG, OPTION_REQUIRED_ARG, OPTION_OPTIONAL_ARG };

struct LongOption {
  const char* name;  // nullptr ends the table
  OptionArgKind arg;
  int code;
};

/// Codes next_option returns besides the option codes themselves.
constexpr int OPTION_OPERAND = 1;   // a non-option word; arg is the word
constexpr int OPTION_ERROR = '?';   // a message has been written
constexpr int OPTION_END = -1;      // options exhausted

struct OptionParser {
  int argc = 0;
  char** argv = nullptr;  // argv[0] names the program in the messages
  // Letters, each followed by ":" (required argument) or "::" (optional
  // argument); a leading "-" is allowed and ignored (operands are always
  // returned in order).
  const char* short_options = "";
  const LongOption* long_options = nullptr;
  FILE* messages = stderr;      // where the parser's messages go
  int index = 1;                // next word to examine
  const char* arg = nullptr;    // argument of the option just returned
  const char* cluster = nullptr;  // rest of a short-option word in progress
};

/// Returns the next option code with its argument in parser->arg (nullptr
/// when none), OPTION_OPERAND, OPTION_ERROR after writing one message, or
/// OPTION_END; after OPTION_END, parser->index is the first word after "--"
/// (argc when there is none).
int next_option(OptionParser* parser);
