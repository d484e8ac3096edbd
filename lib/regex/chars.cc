// Characters of patterns and subjects: decoding by the locale's encoding,
// word and space classification, class membership and the zero-width tests.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "regex/regex_internal.h"

namespace regex_internal {

// Bytes that form no valid character, a sequence cut off at len included, yield a one-byte unit
// tagged kRawByte, so a scan moves on by at least one byte. The fresh mbstate_t keeps each call
// independent of earlier ones.
Unit decode_unit(bool multibyte, const unsigned char* s, int len, int pos) {
  if (!multibyte || s[pos] < 0x80) return Unit{s[pos], 1};
  mbstate_t st{};
  wchar_t wc;
  size_t n = mbrtowc(&wc, reinterpret_cast<const char*>(s + pos),
                     static_cast<size_t>(len - pos), &st);
  if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0)
    return Unit{kRawByte | s[pos], 1};
  return Unit{static_cast<uint32_t>(wc), static_cast<int>(n)};
}

// Needs pos >= 1, since the byte before pos is read at once.
Unit decode_before(bool multibyte, const unsigned char* s, int pos) {
  if (!multibyte || s[pos - 1] < 0x80) return Unit{s[pos - 1], 1};
  // The longest valid character that ends exactly at pos.
  int max = static_cast<int>(MB_CUR_MAX);
  // Passing pos as the length hides later bytes. With a two-byte character at 3 and 4 after ASCII
  // text and pos 5, k = 3 decodes one byte at 2 and is rejected; k = 2 consumes exactly two and is
  // returned.
  for (int k = max < pos ? max : pos; k > 1; k--) {
    Unit u = decode_unit(true, s, pos, pos - k);
    if (u.len == k && !(u.value & kRawByte)) return u;
  }
  return Unit{kRawByte | s[pos - 1], 1};
}

bool is_word_unit(bool multibyte, Unit u) {
  if (u.value & kRawByte) return false;
  if (!multibyte) return isalnum(static_cast<int>(u.value)) || u.value == '_';
  return iswalnum(static_cast<wint_t>(u.value)) || u.value == '_';
}

bool is_space_unit(bool multibyte, Unit u) {
  if (u.value & kRawByte) return false;
  if (!multibyte) return isspace(static_cast<int>(u.value)) != 0;
  return iswspace(static_cast<wint_t>(u.value)) != 0;
}

bool class_matches(const CharClass& cc, bool multibyte, Unit u) {
  if (!multibyte) return cc.bytes[u.value];
  switch (cc.special) {
    case CharClass::WORD: return is_word_unit(true, u);
    // A raw byte is neither word nor space, so both negated classes accept it.
    case CharClass::NOT_WORD: return !is_word_unit(true, u);
    case CharClass::SPACE: return is_space_unit(true, u);
    case CharClass::NOT_SPACE: return !is_space_unit(true, u);
    case CharClass::NONE: break;
  }
  bool in = false;
  for (const auto& r : cc.ranges) {
    if (u.value >= r.first && u.value <= r.second) {
      in = true;
      break;
    }
  }
  // Without ranges, in stays false, so a negated class then matches every unit.
  return in != cc.negated;
}

bool assert_holds(bool multibyte, int kind, const unsigned char* s, int len, int pos) {
  switch (kind) {
    case AS_LINE_START: return pos == 0 || s[pos - 1] == '\n';
    case AS_LINE_END: return pos == len || s[pos] == '\n';
    case AS_TEXT_START: return pos == 0;
    case AS_TEXT_END: return pos == len;
    default: break;
  }
  // Both ends of the subject count as non-word, and the pos tests keep the decoding in bounds. In
  // "ab cd" at pos 2, before is true and after false, so AS_WORD_BOUND and AS_WORD_END hold; in an
  // empty subject only AS_NOT_BOUND does.
  bool before = pos > 0 && is_word_unit(multibyte, decode_before(multibyte, s, pos));
  bool after = pos < len && is_word_unit(multibyte, decode_unit(multibyte, s, len, pos));
  switch (kind) {
    case AS_WORD_BOUND: return before != after;
    case AS_NOT_BOUND: return before == after;
    case AS_WORD_START: return !before && after;
    case AS_WORD_END: return before && !after;
    default: return false;
  }
}

}  // namespace regex_internal
