#include "builtin.h"
#include "handlers.h"
#include "unimplemented.h"

void builtin_format(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("format"); }
