// The --warn-macro-sequence check: every new text definition is searched for
// a regular expression and each match is reported as a warning.
#pragma once

/// value "" leaves the check off; nullptr selects the default expression.
void setup_sequence_check(const char* value);
void release_sequence_check();
bool sequence_check_on();
void check_definition(const char* name, const char* text, int len);

/// The default expression, also shown by --help.
extern const char default_sequence_regexp[];
