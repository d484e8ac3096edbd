#include "expansion.h"
#include "unimplemented.h"

int expansion_level = 0;
int call_id = 0;
void expand_all_input() { TQ_UNIMPLEMENTED("expand_all_input"); }
void expand_token(Arena*, TokenKind, TokenData*, int) { TQ_UNIMPLEMENTED("expand_token"); }
void call_macro(Symbol*, int, TokenData**, Arena*) { TQ_UNIMPLEMENTED("call_macro"); }
void substitute_body(Arena*, Symbol*, int, TokenData**) { TQ_UNIMPLEMENTED("substitute_body"); }
