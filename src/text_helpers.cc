#include "text_helpers.h"

#include "arena.h"
#include "tokenizer.h"

void int_to_text(Arena* out, int value, int radix) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char buf[40];
  char* p = buf + sizeof buf;
  unsigned int magnitude = value < 0 ? 0u - static_cast<unsigned int>(value)
                                     : static_cast<unsigned int>(value);
  do {
    *--p = digits[magnitude % radix];
    magnitude /= radix;
  } while (magnitude);
  if (value < 0) *--p = '-';
  // Most numbers are short, where the library call costs more than the
  // bytes.
  size_t n = static_cast<size_t>(buf + sizeof buf - p);
  char* d = out->reserve(n);
  if (n <= 16)
    copy_short(d, p, n);
  else
    memcpy(d, p, n);
  out->commit(n);
}

void join_args(Arena* out, int argc, TokenData** argv, char sep, bool quoted) {
  for (int i = 1; i < argc; i++) {
    if (i > 1) out->grow_byte(sep);
    if (quoted) out->grow(left_quote.text, left_quote.len);
    if (argv[i]->type == TD_TEXT) out->grow(argv[i]->text, argv[i]->len);
    if (quoted) out->grow(right_quote.text, right_quote.len);
  }
}
