#include "builtin.h"
#include "handlers.h"
#include "unimplemented.h"

void builtin_len(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("len"); }
void builtin_index(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("index"); }
void builtin_substr(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("substr"); }
void builtin_translit(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("translit"); }
void builtin_regexp(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("regexp"); }
void builtin_patsubst(Arena*, int, TokenData**) { TQ_UNIMPLEMENTED("patsubst"); }
