#include "builtin.h"
#include "handlers.h"
#include "unimplemented.h"

void builtin_define(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("define"); }
void builtin_pushdef(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("pushdef"); }
void builtin_undefine(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("undefine"); }
void builtin_popdef(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("popdef"); }
void builtin_defn(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("defn"); }
void builtin_builtin(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("builtin"); }
void builtin_indir(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("indir"); }
void builtin_placeholder(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("placeholder"); }
