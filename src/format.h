// The format builtin's formatter: printf-style directives parsed one by one,
// rebuilt into safe directives and handed to the C library singly.
#pragma once

#include "token.h"

class Arena;

/// argv[0] is the template; argv[1..argc-1] the values.
void format_text(Arena* result, int argc, TokenData** argv);
/// The integer conversion of a format argument, with its warnings.
int format_int_arg(const char* text);
