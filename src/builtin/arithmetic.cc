#include "builtin.h"
#include "handlers.h"
#include "unimplemented.h"

void builtin_incr(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("incr"); }
void builtin_decr(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("decr"); }
void builtin_eval(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("eval"); }
