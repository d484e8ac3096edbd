#include "regex/regex.h"
#include "unimplemented.h"

Regex* regex_compile(const char*, size_t, bool, const char** error) { *error = "not implemented"; return nullptr; }
int regex_search(Regex*, const char*, int, int, int, RegexRegisters*) { return -2; }
void regex_free(Regex*, RegexRegisters*) {}
int regex_group_count(const Regex*) { return 0; }
const bool* regex_first_byte_map(const Regex*) { return nullptr; }
bool regex_matches_whole(Regex*, const char*, int) { return false; }
const char* regex_error_text(int) { return "Success"; }
