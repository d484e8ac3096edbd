/*
 * Builds text directly in the caller's arena, adding to its open object without finishing it or
 * appending a NUL, so successive calls run together into one text.
 */
#include "text_helpers.h"

#include "arena.h"
#include "tokenizer.h"

namespace {

// "00" to "99": two digits per division.
struct DigitPairs {
  char text[200] = {};
  constexpr DigitPairs() {
    for (int i = 0; i < 100; i++) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

}  // namespace

void int_to_text(Arena* out, int value) {
  char buf[12];
  char* p = buf + sizeof buf;
  // Negating in unsigned arithmetic keeps the lowest int defined: -2147483648 gives 2147483648,
  // whose ten digits and sign fit in buf.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value)
                                 : static_cast<uint32_t>(value);
  for (; magnitude >= 100; magnitude /= 100) {
    p -= 2;
    memcpy(p, kDigitPairs.text + 2 * (magnitude % 100), 2);
  }
  // The last one or two digits are split so that no leading zero appears: -1234 stores 34, then
  // 12, then the sign, while 5 takes the single-digit branch.
  if (magnitude >= 10) {
    p -= 2;
    memcpy(p, kDigitPairs.text + 2 * magnitude, 2);
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--p = '-';
  size_t n = static_cast<size_t>(buf + sizeof buf - p);
  copy_short(out->reserve(n), p, n);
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
