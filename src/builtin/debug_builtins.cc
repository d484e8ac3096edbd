#include "builtin.h"
#include "handlers.h"
#include "unimplemented.h"

void builtin_debugmode(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("debugmode"); }
void builtin_debugfile(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("debugfile"); }
void builtin_traceon(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("traceon"); }
void builtin_traceoff(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("traceoff"); }
void builtin_dumpdef(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("dumpdef"); }
