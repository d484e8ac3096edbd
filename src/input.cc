#include "input.h"
#include "unimplemented.h"

const char* location_file = "";
int location_line = 0;
void input_init() {}
void push_input_file(FILE*, const char*, bool) { TQ_UNIMPLEMENTED("push_input_file"); }
void push_builtin_token(BuiltinHandler) { TQ_UNIMPLEMENTED("push_builtin_token"); }
Arena* push_string_begin() { TQ_UNIMPLEMENTED("push_string_begin"); }
const char* push_string_end() { TQ_UNIMPLEMENTED("push_string_end"); }
void save_wrapup_text(const char*) { TQ_UNIMPLEMENTED("save_wrapup_text"); }
bool start_wrapup_pass() { return false; }
int next_char() { TQ_UNIMPLEMENTED("next_char"); }
int peek_input() { TQ_UNIMPLEMENTED("peek_input"); }
void init_macro_token(TokenData*) { TQ_UNIMPLEMENTED("init_macro_token"); }
void mark_input_changed() {}
bool input_bulk_span(const char**, const char**) { return false; }
void input_consume_bulk(size_t) {}
