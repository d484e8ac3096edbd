#include "builtin.h"
#include "handlers.h"
#include "unimplemented.h"

void builtin_include(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("include"); }
void builtin_sinclude(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("sinclude"); }
