#include "tracing.h"
#include "unimplemented.h"

void trace_call_start(const char*, int) { TQ_UNIMPLEMENTED("trace_call_start"); }
void trace_pre(const char*, int, int, TokenData**) { TQ_UNIMPLEMENTED("trace_pre"); }
void trace_call_end(const char*, int, int, const char*) { TQ_UNIMPLEMENTED("trace_call_end"); }
void trace_discard_line() {}
