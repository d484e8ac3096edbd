// Small text builders shared by the engine and the builtins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "short_bytes.h"
#include "token.h"

class Arena;

/// Appends the signed 32-bit value in decimal.
void int_to_text(Arena* out, int value);
/// Appends arguments 1..argc-1 separated by sep, each in the current quotes
/// when quoted.
void join_args(Arena* out, int argc, TokenData** argv, char sep, bool quoted);
