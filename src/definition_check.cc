#include "definition_check.h"

#include <cstring>

#include "diagnostics.h"
#include "regex/regex.h"

const char default_sequence_regexp[] = "\\$\\({[^}]*}\\|[0-9][0-9]+\\)";

namespace {

Regex* sequence = nullptr;
RegexRegisters registers;
bool check_on = false;

}  // namespace

void setup_sequence_check(const char* value) {
  if (value && !*value) return;
  const char* pattern = value ? value : default_sequence_regexp;
  const char* error = nullptr;
  sequence = regex_compile(pattern, strlen(pattern), false, &error);
  if (!sequence)
    diag_fatal(0, "--warn-macro-sequence: bad regular expression `%s': %s", pattern,
               error ? error : "");
  check_on = true;
}

void release_sequence_check() {
  if (sequence) regex_free(sequence, &registers);
  sequence = nullptr;
  registers = RegexRegisters();
  check_on = false;
}

bool sequence_check_on() { return check_on; }

void check_definition(const char* name, const char* text, int len) {
  int pos = 0;
  while (pos <= len) {
    int at = regex_search(sequence, text, len, pos, len - pos, &registers);
    if (at == -1) return;
    if (at < 0) {
      report_warning("error checking --warn-macro-sequence for macro `%s'", name);
      return;
    }
    int start = registers.start[0];
    int end = registers.end[0];
    if (end == start) {
      // An empty match would be found again at the same place.
      pos = start + 1;
      continue;
    }
    report_warning("Warning: definition of `%s' contains sequence `%.*s'", name, end - start,
                   text + start);
    pos = end;
  }
}
