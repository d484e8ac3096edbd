#include "builtin.h"
#include "handlers.h"
#include "unimplemented.h"

void builtin_divert(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("divert"); }
void builtin_divnum(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("divnum"); }
void builtin_undivert(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("undivert"); }
