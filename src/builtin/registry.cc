// Installing the builtin table as symbols, finding descriptors again, and
// the two argument helpers every handler relies on.
#include "builtin.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diagnostics.h"
#include "scanner.h"
#include "settings.h"
#include "white_space.h"

namespace {

void define_predefined(const char* name) {
  define_text_macro(name, static_cast<int>(strlen(name)), nullptr, 0, SYMBOL_INSERT);
}

}  // namespace

void install_builtins() {
  char prefixed[64];
  for (const BuiltinDesc* d = builtin_table; d->name; d++) {
    if (settings.traditional && (d->flags & BUILTIN_EXTENSION)) continue;
    const char* name = d->name;
    if (settings.prefix_builtins) {
      snprintf(prefixed, sizeof prefixed, "tq_%s", d->name);
      name = prefixed;
    }
    define_builtin_symbol(name, d, SYMBOL_INSERT);
  }
  // The predefined macros name the platform and the dialect; they are never
  // prefixed, so portable input can test for them with ifdef either way.
  if (settings.traditional) {
    define_predefined("unix");
  } else {
    define_predefined("__unix__");
    define_predefined("__zub__");
  }
}

Symbol* define_builtin_symbol(const char* name, const BuiltinDesc* desc,
                              SymbolLookupMode mode) {
  Symbol* sym = symbol_lookup(name, static_cast<int>(strlen(name)), mode);
  // Insert mode hands back an idle record unchanged; its old body goes.
  clear_definition(sym);
  sym->value.type = TD_BUILTIN;
  sym->value.handler = desc->handler;
  sym->flags &= ~(SYMBOL_TAKES_BUILTIN_ARGS | SYMBOL_NEEDS_OPEN_PAREN | SYMBOL_TEXT_RESULT);
  if (desc->flags & BUILTIN_TAKES_BUILTIN_ARGS) sym->flags |= SYMBOL_TAKES_BUILTIN_ARGS;
  if (desc->flags & BUILTIN_NEEDS_OPEN_PAREN) sym->flags |= SYMBOL_NEEDS_OPEN_PAREN;
  if (desc->flags & BUILTIN_TEXT_RESULT) sym->flags |= SYMBOL_TEXT_RESULT;
  return sym;
}

const BuiltinDesc* find_builtin_by_name(const char* name) {
  // A frozen state names a builtin per F line; the first byte rules out
  // nearly every entry before a full comparison.
  for (const BuiltinDesc* d = builtin_table; d->name; d++)
    if (d->name[0] == name[0] && strcmp(d->name, name) == 0) return d;
  return &placeholder_builtin;
}

const BuiltinDesc* find_builtin_by_handler(BuiltinHandler handler) {
  for (const BuiltinDesc* d = builtin_table; d->name; d++)
    if (d->handler == handler) return d;
  if (handler == placeholder_builtin.handler) return &placeholder_builtin;
  return nullptr;
}

bool check_arg_count(TokenData** argv, int argc, int min, int max) {
  if (min > 0 && argc < min) {
    if (!settings.quiet)
      report_warning("Warning: too few arguments to builtin `%s'",
                     arg_text(argc, argv, 0));
    return false;
  }
  if (max > 0 && argc > max && !settings.quiet)
    report_warning("Warning: excess arguments to builtin `%s' ignored",
                   arg_text(argc, argv, 0));
  return true;
}

// A number of one to nine digits, with a minus sign or none, needs no
// conversion by the library (counters and limits mostly are): nothing can
// overflow and there is nothing to warn about.  Off with the bulk scans
// (TQ_NO_BULK), so that the tests can compare it with strtol.
namespace {
bool short_decimal(const char* text, int* value) {
  const char* digits = text + (*text == '-');
  const char* p = digits;
  // Wraps for more than nine digits, which are then refused.
  uint32_t v = 0;
  for (uint32_t d; (d = static_cast<unsigned char>(*p) - uint32_t{'0'}) <= 9; p++) v = v * 10 + d;
  if (*p != '\0' || p == digits || p - digits > 9) return false;
  *value = *text == '-' ? -static_cast<int>(v) : static_cast<int>(v);
  return true;
}

}  // namespace

bool parse_numeric_arg(TokenData** argv, const char* text, int* value) {
  if (bulk_scans_on() && short_decimal(text, value)) return true;
  // argv[0] always exists: it is the name the builtin was called by.
  const char* name = arg_text(1, argv, 0);
  if (*text == '\0') {
    report_warning("empty string treated as 0 in builtin `%s'", name);
    *value = 0;
    return true;
  }
  errno = 0;
  char* end = nullptr;
  long converted = strtol(text, &end, 10);
  if (*end != '\0') {
    report_warning("non-numeric argument to builtin `%s'", name);
    return false;
  }
  if (is_blank(static_cast<unsigned char>(*text)))
    report_warning("leading whitespace ignored in builtin `%s'", name);
  else if (errno == ERANGE)
    report_warning("numeric overflow detected in builtin `%s'", name);
  // Wrap to 32 bits the way integer arithmetic everywhere else does.
  *value = static_cast<int>(static_cast<unsigned long>(converted) & 0xffffffffUL);
  return true;
}

bool disabled_by_confine(int argc, TokenData** argv) {
  if (!settings.confine) return false;
  report_error(0, "`%s' is disabled by --confine", arg_text(argc, argv, 0));
  return true;
}

void report_refused_file(const char* name) {
  report_error(0, "`%s' is outside the directories allowed by --confine", name);
}
