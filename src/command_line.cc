/*
 * Two constant tables tell the option parser what the program accepts, one for single letters and
 * one for long names. A long entry yields either a short option's letter or an OPT_ code; those
 * start at 256, above any one-byte letter, so the two cannot collide.
 */
#include "command_line.h"

// One colon marks a required argument, two an optional one: "D:" pairs with OPTION_REQUIRED_ARG
// below and "d::" with OPTION_OPTIONAL_ARG, so change both tables together.
const char kShortOptions[] = "-B:D:EF:GH:I:L:N:PQR:S:T:U:W:d::egil:o:st:";

// "quiet" and "silent" both yield 'Q'. The letters B, N, S, T and e have no long name.
const LongOption kLongOptions[] = {
    {"arglength", OPTION_REQUIRED_ARG, 'l'},
    {"debug", OPTION_OPTIONAL_ARG, 'd'},
    {"define", OPTION_REQUIRED_ARG, 'D'},
    {"error-output", OPTION_REQUIRED_ARG, 'o'},
    {"fatal-warnings", OPTION_NO_ARG, 'E'},
    {"freeze-state", OPTION_REQUIRED_ARG, 'F'},
    {"zub", OPTION_NO_ARG, 'g'},
    {"hashsize", OPTION_REQUIRED_ARG, 'H'},
    {"include", OPTION_REQUIRED_ARG, 'I'},
    {"interactive", OPTION_NO_ARG, 'i'},
    {"nesting-limit", OPTION_REQUIRED_ARG, 'L'},
    {"prefix-builtins", OPTION_NO_ARG, 'P'},
    {"quiet", OPTION_NO_ARG, 'Q'},
    {"reload-state", OPTION_REQUIRED_ARG, 'R'},
    {"silent", OPTION_NO_ARG, 'Q'},
    {"synclines", OPTION_NO_ARG, 's'},
    {"trace", OPTION_REQUIRED_ARG, 't'},
    {"traditional", OPTION_NO_ARG, 'G'},
    {"undefine", OPTION_REQUIRED_ARG, 'U'},
    {"word-regexp", OPTION_REQUIRED_ARG, 'W'},
    {"debugfile", OPTION_OPTIONAL_ARG, OPT_DEBUGFILE},
    {"diversions", OPTION_REQUIRED_ARG, OPT_DIVERSIONS},
    {"warn-macro-sequence", OPTION_OPTIONAL_ARG, OPT_WARN_MACRO_SEQUENCE},
    {"help", OPTION_NO_ARG, OPT_HELP},
    {"version", OPTION_NO_ARG, OPT_VERSION},
    // Later additions: each begins with a letter no option above begins
    // with, so that every abbreviation of the options above still works.
    {"confine", OPTION_NO_ARG, OPT_CONFINE},
    {"make-deps", OPTION_REQUIRED_ARG, OPT_MAKE_DEPS},
    {"make-target", OPTION_REQUIRED_ARG, OPT_MAKE_TARGET},
    {"call-stats", OPTION_OPTIONAL_ARG, OPT_CALL_STATS},
    {nullptr, OPTION_NO_ARG, 0},
};
