// The builtin table: every builtin described once, in this order.
#include "builtin.h"
#include "handlers.h"

namespace {
// install_builtins skips entries with this flag in traditional mode, so no symbol is made for
// them, but find_builtin_by_name ignores flags and still finds them.
constexpr unsigned char E = BUILTIN_EXTENSION;
// This flag and the two below are copied one by one onto the symbol by define_builtin_symbol,
// which clears the old ones first; a new flag needs a line there too.
constexpr unsigned char B = BUILTIN_TAKES_BUILTIN_ARGS;
constexpr unsigned char P = BUILTIN_NEEDS_OPEN_PAREN;
constexpr unsigned char T = BUILTIN_TEXT_RESULT;
}  // namespace

// The lookups and install_builtins walk the rows until a null name, so that row must stay last.
// find_builtin_by_handler returns the first match, so two names sharing a handler would both map
// back to the earlier row. With prefixing on, "len" is installed as "tq_len" from a 64-byte
// buffer, which leaves 60 bytes for a name.
const BuiltinDesc builtin_table[] = {
    {"__file__", E, builtin_file},
    {"__line__", E, builtin_line},
    {"__program__", E, builtin_program},
    {"builtin", E | B | P, builtin_builtin},
    {"changecom", 0, builtin_changecom},
    {"changequote", 0, builtin_changequote},
    {"changeword", E | P, builtin_changeword},
    {"debugmode", E, builtin_debugmode},
    {"debugfile", E, builtin_debugfile},
    {"decr", P | T, builtin_decr},
    {"define", B | P, builtin_define},
    {"defn", P, builtin_defn},
    {"divert", 0, builtin_divert},
    {"divnum", 0, builtin_divnum},
    {"dnl", 0, builtin_dnl},
    {"dumpdef", 0, builtin_dumpdef},
    {"errprint", P, builtin_errprint},
    {"esyscmd", E | P, builtin_esyscmd},
    {"eval", P | T, builtin_eval},
    {"format", E | P | T, builtin_format},
    {"ifdef", P | T, builtin_ifdef},
    {"ifelse", P | T, builtin_ifelse},
    {"include", P, builtin_include},
    {"incr", P | T, builtin_incr},
    {"index", P | T, builtin_index},
    {"indir", E | B | P, builtin_indir},
    {"len", P | T, builtin_len},
    {"tqexit", 0, builtin_tqexit},
    {"tqwrap", P, builtin_tqwrap},
    {"maketemp", P, builtin_maketemp},
    {"mkstemp", P, builtin_mkstemp},
    {"patsubst", E | P | T, builtin_patsubst},
    {"popdef", P, builtin_popdef},
    {"pushdef", B | P, builtin_pushdef},
    {"regexp", E | P | T, builtin_regexp},
    {"shift", P | T, builtin_shift},
    {"sinclude", P, builtin_sinclude},
    {"substr", P | T, builtin_substr},
    {"syscmd", P, builtin_syscmd},
    {"sysval", 0, builtin_sysval},
    {"traceoff", 0, builtin_traceoff},
    {"traceon", 0, builtin_traceon},
    {"translit", P | T, builtin_translit},
    {"undefine", P, builtin_undefine},
    {"undivert", 0, builtin_undivert},
    {nullptr, 0, nullptr},
};

// Kept out of the table, so install_builtins makes no symbol for it. find_builtin_by_name returns
// it for any name the table lacks, hence never null, and find_builtin_by_handler checks it
// separately after the table.
const BuiltinDesc placeholder_builtin = {"placeholder", E, builtin_placeholder};
