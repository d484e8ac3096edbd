#include "symbols.h"
#include "unimplemented.h"

uint64_t symbol_hash(const char*) { TQ_UNIMPLEMENTED("symbol_hash"); }
void create_symbol_table(size_t) {}
Symbol* symbol_lookup(const char*, int, SymbolLookupMode) { TQ_UNIMPLEMENTED("symbol_lookup"); }
void release_symbol(Symbol*) { TQ_UNIMPLEMENTED("release_symbol"); }
void for_each_symbol(void (*)(Symbol*, void*), void*) { TQ_UNIMPLEMENTED("for_each_symbol"); }
void define_text_macro(const char*, int, const char*, size_t, SymbolLookupMode) { TQ_UNIMPLEMENTED("define_text_macro"); }
