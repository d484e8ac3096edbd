// incr, decr and eval: signed 32-bit arithmetic with wrap-around, written
// back as text.
#include <climits>
#include <cstdint>
#include <cstring>

#include "arena.h"
#include "builtin.h"
#include "diagnostics.h"
#include "expression.h"
#include "handlers.h"
#include "text_helpers.h"

namespace {

void add_to_argument(Arena* result, int argc, TokenData** argv, uint32_t delta) {
  if (!check_arg_count(argv, argc, 2, 2)) return;
  int v;
  if (!parse_numeric_arg(argv, arg_text(argc, argv, 1), &v)) return;
  int_to_text(result, static_cast<int>(static_cast<uint32_t>(v) + delta));
}

void append_repeated(Arena* result, char c, size_t n) {
  if (n == 0) return;
  memset(result->reserve(n), c, n);
  result->commit(n);
}

// Writes value in the radix with at least width digits (the sign not
// counted).  Radix 1 writes the magnitude as that many "1"s after the
// padding zeros.
void append_in_radix(Arena* result, int value, int radix, int width, const char* name) {
  static const char digit_chars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const bool negative = value < 0;
  const uint32_t magnitude =
      negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char buf[32];  // 2^31 in binary has 32 digits
  char* digits = buf + sizeof buf;
  size_t n_digits = magnitude;
  if (radix > 1) {
    uint32_t m = magnitude;
    do {
      *--digits = digit_chars[m % radix];
      m /= radix;
    } while (m);
    n_digits = static_cast<size_t>(buf + sizeof buf - digits);
  }
  const size_t wanted = static_cast<size_t>(width);
  const size_t padding = wanted > n_digits ? wanted - n_digits : 0;
  // The expansion becomes a token whose length is an int; -2147483648 in
  // radix 1, or a huge width on a negative value, would not fit.
  if (negative + padding + n_digits > static_cast<size_t>(INT_MAX)) {
    report_warning("result too long in builtin `%s'", name);
    return;
  }
  if (negative) result->grow_byte('-');
  append_repeated(result, '0', padding);
  if (radix == 1)
    append_repeated(result, '1', n_digits);
  else
    result->grow(digits, n_digits);
}

}  // namespace

void builtin_incr(Arena* result, int argc, TokenData** argv) {
  add_to_argument(result, argc, argv, 1);
}

void builtin_decr(Arena* result, int argc, TokenData** argv) {
  add_to_argument(result, argc, argv, UINT32_MAX);
}

// The radix and the width are checked before the expression is evaluated,
// so a bad radix or width keeps the expression's own messages from showing.
void builtin_eval(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 4)) return;
  const char* name = arg_text(argc, argv, 0);

  int radix = 10;
  const char* radix_text = arg_text(argc, argv, 2);
  if (*radix_text != '\0') {
    if (!parse_numeric_arg(argv, radix_text, &radix)) return;
    if (radix < 1 || radix > 36) {
      report_warning("radix %d in builtin `%s' out of range", radix, name);
      return;
    }
  }

  int width = 1;
  if (argc > 3) {
    if (!parse_numeric_arg(argv, arg_text(argc, argv, 3), &width)) return;
    if (width < 0) {
      report_warning("negative width to builtin `%s'", name);
      return;
    }
  }

  int value = 0;
  const char* expression = arg_text(argc, argv, 1);
  if (*expression == '\0')
    report_warning("empty string treated as 0 in builtin `%s'", name);
  else if (!evaluate(expression, &value))
    return;
  append_in_radix(result, value, radix, width, name);
}
