/*
 * Writes the fixed texts of the command line: usage help, version, the hint after a bad option,
 * and warnings about old options. Help and version go to standard output, built from literal
 * pieces sent through put and formatted pieces that take values from the settings and project
 * constants. The order of the calls is the order of the output, so a piece can't be moved on its
 * own. Showing the usage ends the process, while showing the version returns to its caller.
 */
#include "help_text.h"

#include <cstdio>
#include <cstdlib>

#include "definition_check.h"
#include "diagnostics.h"
#include "project_info.h"
#include "settings.h"

namespace {

// The table size the help shows is the built-in default, whatever -H said.
constexpr int kDefaultHashSize = 65537;

// fputs adds no newline, unlike puts, so each piece must carry its own line ends. The text is not
// a format string either: a percent sign is printed as it stands, and a piece that needs a value
// has to go through xfprintf.
void put(const char* text) { fputs(text, stdout); }

}  // namespace

void show_usage(int status) {
  // Status 1, for instance, prints the one-line hint on standard error and exits with 1. The long
  // help is reached only with status 0, which keeps standard output empty after a bad option.
  if (status != 0) {
    xfprintf(stderr, "Try `%s --help' for more information.\n", invocation_name());
    exit(status);
  }
  xfprintf(stdout, "Usage: %s [OPTION]... [FILE]...\n", invocation_name());
  put("Process macros in FILEs.  If no FILE or if FILE is `-', standard input\n"
      "is read.\n"
      "\n"
      "Mandatory or optional arguments to long options are mandatory or optional\n"
      "for short options too.\n"
      "\n"
      "Operation modes:\n"
      "      --help                   display this help and exit\n"
      "      --version                output version information and exit\n"
      "      --confine                disable commands and temp files, confine reads\n"
      "  -E, --fatal-warnings         once: warnings become errors, twice: stop\n"
      "                                 execution at first error\n"
      "  -i, --interactive            unbuffer output, ignore interrupts\n"
      "  -P, --prefix-builtins        force a `tq_' prefix to all builtins\n"
      "  -Q, --quiet, --silent        suppress some warnings for builtins\n");
  // Split off from the text around it because the default pattern is filled in at run time. The
  // next piece carries on the same list of options.
  xfprintf(stdout,
           "      --warn-macro-sequence[=REGEXP]\n"
           "                               warn if macro definition matches REGEXP,\n"
           "                                 default %s\n",
           default_sequence_regexp);
  put("  -W, --word-regexp=REGEXP     use REGEXP for macro name syntax\n"
      "\n"
      "Preprocessor features:\n"
      "  -D, --define=NAME[=VALUE]    define NAME as having VALUE, or empty\n"
      "  -I, --include=DIRECTORY      append DIRECTORY to include path\n"
      "      --make-deps=FILE         write the files read as a make rule to FILE\n"
      "      --make-target=NAME       target of that rule (default FILE without .d)\n"
      "  -s, --synclines              generate `#line NUM \"FILE\"' lines\n"
      "  -U, --undefine=NAME          undefine NAME\n"
      "\n");
  // The arguments must stay in the order of the two %d: the hash size prints as [65537] on every
  // run, while the nesting limit is whatever settings holds at the moment of the call.
  xfprintf(stdout,
           "Limits control:\n"
           "  -g, --zub                    override -G to re-enable ZUB extensions\n"
           "  -G, --traditional            suppress all ZUB extensions\n"
           "  -H, --hashsize=PRIME         set symbol lookup hash table size [%d]\n"
           "  -L, --nesting-limit=NUMBER   change nesting limit, 0 for unlimited [%d]\n",
           kDefaultHashSize, settings.nesting_limit);
  put("\n"
      "Frozen state files:\n"
      "  -F, --freeze-state=FILE      produce a frozen state on FILE at end\n"
      "  -R, --reload-state=FILE      reload a frozen state from FILE at start\n"
      "\n"
      "Debugging:\n"
      "  -d, --debug[=FLAGS]          set debug level (no FLAGS implies `aeq')\n"
      "      --debugfile[=FILE]       redirect debug and trace output to FILE\n"
      "                                 (default stderr, discard if empty string)\n"
      "  -l, --arglength=NUM          restrict macro tracing size\n"
      "  -t, --trace=NAME             trace NAME when it is defined\n"
      "      --call-stats[=FILE]      write per-macro call statistics (default stderr)\n"
      "\n"
      "FLAGS is any of:\n"
      "  a   show actual arguments\n"
      "  c   show before collect, after collect and after call\n"
      "  e   show expansion\n"
      "  f   say current input file name\n"
      "  i   show changes in input files\n"
      "  l   say current input line number\n"
      "  p   show results of path searches\n"
      "  q   quote values as necessary, with a or e flag\n"
      "  t   trace for all macro calls, not only traceon'ed\n"
      "  x   add a unique macro call id, useful with c flag\n"
      "  V   shorthand for all of the above flags\n"
      "\n"
      "If defined, the environment variable `TQPATH' is a colon-separated list\n"
      "of directories included after any specified by `-I'.\n"
      "\n"
      "Exit status is 0 for success, 1 for failure, 63 for frozen file version\n"
      "mismatch, or whatever value was passed to the tqexit macro.\n"
      "\n");
  xfprintf(stdout,
           "Report bugs to: %s\n"
           "%s home page: <%s>\n"
           "General help using ZUB software: <%s>\n",
           kBugReportAddress, kPackageName, kHomePage, kGeneralHelpPage);
  // The function is declared noreturn, so this path must end in exit too; exit also flushes what
  // stdio still buffers for standard output.
  exit(0);
}

void show_version() {
  xfprintf(stdout, "%s (%s) %s\n", kProgramName, kPackageName, kVersion);
  put("Copyright (C) 2026 The ZUB Project.\n"
      "License MIT: <https://opensource.org/licenses/MIT>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n"
      "\n");
  // The author line is plain ASCII, so it reads the same in every locale.
  put("Written by the ZUB TQ developers.\n");
}

// Takes the bare letter and adds the dash itself: 'B' gives `tq -B'.
void warn_removed_option(char letter) {
  diag_plain(0, 0, "warning: `tq -%c' may be removed in a future release", letter);
}

// The spelling comes with its own dashes, since both short and long forms are passed:
// "--diversions" gives `tq --diversions'. It is printed with %s, so it must not be null.
void warn_deprecated_option(const char* spelling) {
  diag_plain(0, 0, "warning: `tq %s' is deprecated", spelling);
}

void warn_deprecated_e() {
  diag_plain(0, 0, "warning: `tq -e' is deprecated, use `-i' instead");
}
