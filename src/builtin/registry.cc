#include "builtin.h"
#include "unimplemented.h"

void install_builtins() { TQ_UNIMPLEMENTED("install_builtins"); }
Symbol* define_builtin_symbol(const char*, const BuiltinDesc*, SymbolLookupMode) { TQ_UNIMPLEMENTED("define_builtin_symbol"); }
const BuiltinDesc* find_builtin_by_name(const char*) { TQ_UNIMPLEMENTED("find_builtin_by_name"); }
const BuiltinDesc* find_builtin_by_handler(BuiltinHandler) { TQ_UNIMPLEMENTED("find_builtin_by_handler"); }
bool check_arg_count(TokenData**, int, int, int) { TQ_UNIMPLEMENTED("check_arg_count"); }
bool parse_numeric_arg(TokenData**, const char*, int*) { TQ_UNIMPLEMENTED("parse_numeric_arg"); }
