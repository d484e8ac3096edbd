#include "tracing.h"
#include "unimplemented.h"

int debug_flags = 0;
int decode_debug_flags(const char*) { TQ_UNIMPLEMENTED("decode_debug_flags"); }
FILE* debug_stream() { return stderr; }
void set_debug_stream(FILE*) {}
bool set_debug_file(const char*) { TQ_UNIMPLEMENTED("set_debug_file"); }
void debug_message(const char*, ...) {}
void flush_all_output() { fflush(stdout); fflush(stderr); }
