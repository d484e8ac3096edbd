/*
 * Warns about parts of a macro definition that match a regular expression compiled once into S.
 * check_definition does not test that an expression is present, so it needs a successful setup
 * first, which sequence_check_on reports.
 */
#include "definition_check.h"

#include <cstring>

#include "diagnostics.h"
#include "regex/regex.h"

// Matches a dollar sign before a braced group or at least two digits: ${1} and $10, but not $1.
const char default_sequence_regexp[] = "\\$\\({[^}]*}\\|[0-9][0-9]+\\)";

namespace {

// The check's state: the expression definitions are checked against.
struct DefinitionCheck {
  Regex* sequence = nullptr;
  RegexRegisters registers;
  bool check_on = false;
};
DefinitionCheck S;

}  // namespace

void setup_sequence_check(const char* value) {
  if (value && !*value) return;
  const char* pattern = value ? value : default_sequence_regexp;
  const char* error = nullptr;
  S.sequence = regex_compile(pattern, strlen(pattern), false, &error);
  // diag_fatal does not return, so check_on is set only with a compiled expression.
  if (!S.sequence)
    diag_fatal(0, "--warn-macro-sequence: bad regular expression `%s': %s", pattern,
               error ? error : "");
  S.check_on = true;
}

void release_sequence_check() {
  if (S.sequence) regex_free(S.sequence, &S.registers);
  S.sequence = nullptr;
  S.registers = RegexRegisters();
  S.check_on = false;
}

bool sequence_check_on() { return S.check_on; }

void check_definition(const char* name, const char* text, int len) {
  int pos = 0;
  while (pos <= len) {
    int at = regex_search(S.sequence, text, len, pos, len - pos, &S.registers);
    if (at == -1) return;
    // Below -1 the search itself failed, so the rest goes unchecked.
    if (at < 0) {
      report_warning("error checking --warn-macro-sequence for macro `%s'", name);
      return;
    }
    int start = S.registers.start[0];
    int end = S.registers.end[0];
    if (end == start) {
      // An empty match would be found again at the same place.
      pos = start + 1;
      continue;
    }
    report_warning("Warning: definition of `%s' contains sequence `%.*s'", name, end - start,
                   text + start);
    // Matches never overlap: "$10$11" reports 0-3, then 3-6.
    pos = end;
  }
}
