// Settings from the command line, named after their long options.  The driver
// sets them while parsing; the modules that own the behaviour read them.
#pragma once

struct Settings {
  bool traditional = false;      // -G: extensions off
  bool prefix_builtins = false;  // -P: builtins installed as "tq_" names
  bool quiet = false;            // -Q: no argument-count warnings
  bool fatal_warnings = false;   // -E once
  bool interactive = false;      // -i
  bool confine = false;          // --confine: macro text may not reach the system
  long hashsize = 65537;         // -H: bucket count, used unchanged
  int nesting_limit = 1024;      // -L; 0 or below: no limit
  int arglength = 0;             // -l: trace argument length limit, 0 none
  const char* word_regexp = "";  // -W
  // --warn-macro-sequence: "" when absent, nullptr when given without value.
  const char* warn_macro_sequence = "";
};

extern Settings settings;
