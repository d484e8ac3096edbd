// The program's command line: the option letters and long options handed to
// the option parser, in the order --help and the ambiguity messages use.
#pragma once

#include "option_parser.h"

// Codes of the long options that have no short letter.
constexpr int OPT_DEBUGFILE = 256;
constexpr int OPT_DIVERSIONS = 257;
constexpr int OPT_WARN_MACRO_SEQUENCE = 258;
constexpr int OPT_HELP = 259;
constexpr int OPT_VERSION = 260;
constexpr int OPT_CONFINE = 261;
constexpr int OPT_MAKE_DEPS = 262;
constexpr int OPT_MAKE_TARGET = 263;
constexpr int OPT_CALL_STATS = 264;

/// The leading "-" returns operands in order, interleaved with the options,
/// so that files and -D/-U/-s/-t/--debugfile act in the order given.
extern const char kShortOptions[];
/// Ends with an entry whose name is nullptr.
extern const LongOption kLongOptions[];
