#include "tokenizer.h"
#include "unimplemented.h"

Delimiter left_quote = {"`", 1}, right_quote = {"'", 1}, begin_comment = {"#", 1}, end_comment = {"\n", 1};
void tokenizer_init() {}
TokenKind read_token(TokenData*, int*) { TQ_UNIMPLEMENTED("read_token"); }
TokenKind peek_token_kind() { TQ_UNIMPLEMENTED("peek_token_kind"); }
void set_quotes(const char*, const char*) { TQ_UNIMPLEMENTED("set_quotes"); }
void set_comments(const char*, const char*) { TQ_UNIMPLEMENTED("set_comments"); }
void set_word_regexp(const char*) {}
void tokenizer_release() {}
