// Small text builders shared by the engine and the builtins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "token.h"

class Arena;

/// Appends the signed 32-bit value in radix 2..36, lower-case digits.
void int_to_text(Arena* out, int value, int radix);
/// Appends arguments 1..argc-1 separated by sep, each in the current quotes
/// when quoted.
void join_args(Arena* out, int argc, TokenData** argv, char sep, bool quoted);
/// Copies len <= 16 bytes.  Most pieces of a call (an argument, the text
/// between two references of a body, the run between two calls) are that
/// short, where a library copy costs more than the bytes: two overlapping
/// word moves cover any length from one word to two, with no loop and no
/// read past the end of the source.
inline void copy_short(char* d, const char* s, size_t len) {
  if (len >= 8) {
    uint64_t head, tail;
    memcpy(&head, s, 8);
    memcpy(&tail, s + len - 8, 8);
    memcpy(d, &head, 8);
    memcpy(d + len - 8, &tail, 8);
  } else if (len >= 4) {
    uint32_t head, tail;
    memcpy(&head, s, 4);
    memcpy(&tail, s + len - 4, 4);
    memcpy(d, &head, 4);
    memcpy(d + len - 4, &tail, 4);
  } else if (len >= 2) {
    uint16_t head, tail;
    memcpy(&head, s, 2);
    memcpy(&tail, s + len - 2, 2);
    memcpy(d, &head, 2);
    memcpy(d + len - 2, &tail, 2);
  } else if (len == 1) {
    d[0] = s[0];
  }
}
