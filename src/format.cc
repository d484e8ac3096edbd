#include "format.h"
#include "unimplemented.h"

void format_text(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("format_text"); }
int format_int_arg(const char*) { TQ_UNIMPLEMENTED("format_int_arg"); }
