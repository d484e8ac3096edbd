#include "builtin.h"
#include "handlers.h"
#include "unimplemented.h"

void builtin_ifdef(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("ifdef"); }
void builtin_ifelse(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("ifelse"); }
void builtin_shift(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("shift"); }
void builtin_dnl(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("dnl"); }
void builtin_errprint(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("errprint"); }
void builtin_tqwrap(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("tqwrap"); }
void builtin_tqexit(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("tqexit"); }
void builtin_file(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("file"); }
void builtin_line(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("line"); }
void builtin_program(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("program"); }
void builtin_changequote(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("changequote"); }
void builtin_changecom(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("changecom"); }
void builtin_changeword(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("changeword"); }
