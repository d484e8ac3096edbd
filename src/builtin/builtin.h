// Builtin registry: the table of builtin macros, their installation as
// symbols, the lookups of a descriptor, and the argument helpers every
// handler shares.
#pragma once

#include "symbols.h"
#include "token.h"

class Arena;

enum BuiltinFlag : unsigned char {
  BUILTIN_EXTENSION = 1,           // left out under --traditional
  BUILTIN_TAKES_BUILTIN_ARGS = 2,  // arguments may be builtin tokens
  BUILTIN_NEEDS_OPEN_PAREN = 4,    // a call only when "(" follows the name
  BUILTIN_TEXT_RESULT = 8,         // its expansion is all a call makes: it reads
                                   // and pushes no input
};

struct BuiltinDesc {
  const char* name;  // nullptr ends the table
  unsigned char flags;
  BuiltinHandler handler;
};

/// All builtins in table order, then an entry with no name.
extern const BuiltinDesc builtin_table[];
/// Stands for a builtin that a frozen file names but this program lacks.
extern const BuiltinDesc placeholder_builtin;

/// Installs the table (honouring --traditional and --prefix-builtins) and
/// defines the predefined macros.
void install_builtins();
Symbol* define_builtin_symbol(const char* name, const BuiltinDesc* desc,
                              SymbolLookupMode mode);
/// The table entry of that plain name, or &placeholder_builtin.
const BuiltinDesc* find_builtin_by_name(const char* name);
/// The entry of that handler, &placeholder_builtin for its handler, or nullptr.
const BuiltinDesc* find_builtin_by_handler(BuiltinHandler handler);

/// Argument i's text, or "" when the call has fewer arguments.
inline const char* arg_text(int argc, TokenData** argv, int i) {
  return i < argc && argv[i]->type == TD_TEXT ? argv[i]->text : "";
}
inline int arg_len(int argc, TokenData** argv, int i) {
  return i < argc && argv[i]->type == TD_TEXT ? argv[i]->len : 0;
}

/// The argument-count check.  min and max count the name (one more than the
/// number of arguments); max 0 means no limit.  False when too few: the
/// caller then expands only to its documented fallback.  Too many only warns.
bool check_arg_count(TokenData** argv, int argc, int min, int max);
/// Decimal argument with the four warnings; false after "non-numeric".
bool parse_numeric_arg(TokenData** argv, const char* text, int* value);

/// Under --confine, for a builtin that reaches the system (runs a command,
/// creates or opens a file for writing): reports the error that it is
/// disabled, naming it by argument 0, and returns true.  False otherwise.
bool disabled_by_confine(int argc, TokenData** argv);
/// The error for a file that --confine does not let macro text read.
void report_refused_file(const char* name);

/// Tests that run the program more than once in one process: the status of
/// the last shell command and the once-only warnings of the text builtins.
void shell_reset_for_testing();
void text_builtins_reset_for_testing();
