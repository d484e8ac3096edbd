#include "builtin.h"
#include "handlers.h"
#include "unimplemented.h"

void builtin_syscmd(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("syscmd"); }
void builtin_esyscmd(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("esyscmd"); }
void builtin_sysval(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("sysval"); }
void builtin_mkstemp(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("mkstemp"); }
void builtin_maketemp(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("maketemp"); }
