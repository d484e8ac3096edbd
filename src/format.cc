// The user's template never reaches the C library as it stands: each
// directive is parsed here, checked against what printf defines for it, and
// rebuilt from the accepted parts into a directive whose width and precision
// are always passed as "*" values.  Only then is that one directive formatted,
// straight into the result arena.
#include "format.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arena.h"
#include "diagnostics.h"
#include "white_space.h"

namespace {

// Largest width or precision a directive may ask for.  A width or precision
// in the tens of millions is a mistake in the template far more often than a
// wish for that much padding; refusing it keeps a typo from costing
// gigabytes.  The text of an argument has no such limit: only the C library's
// own one, INT_MAX bytes of output.
constexpr long long kMaxPadding = 1 << 24;

enum FormatFlag : unsigned {
  FLAG_GROUP = 1,      // '
  FLAG_PLUS = 2,       // +
  FLAG_MINUS = 4,      // -
  FLAG_SPACE = 8,      // ' '
  FLAG_ZERO = 16,      // 0
  FLAG_ALTERNATE = 32, // #
};

// The flags in the order they are written back into a directive.
const struct {
  char c;
  unsigned flag;
  const char* disables;  // conversions the flag leaves undefined
} kFlags[] = {
    {'\'', FLAG_GROUP, "aAceEosxX"}, {'+', FLAG_PLUS, "cosuxX"},
    {'-', FLAG_MINUS, ""},           {' ', FLAG_SPACE, "cosuxX"},
    {'0', FLAG_ZERO, "cs"},          {'#', FLAG_ALTERNATE, "cdisu"},
};

const char kConversions[] = "aAcdeEfFgGiosuxX";

void disallow(bool* accepted, const char* conversions) {
  for (; *conversions; conversions++) accepted[static_cast<unsigned char>(*conversions)] = false;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The warnings shared by the three argument conversions, after the
// conversion stopped at end.
void check_conversion(const char* text, const char* end, bool out_of_range) {
  if (*end != '\0')
    report_warning("non-numeric argument %s", text);
  else if (is_blank(static_cast<unsigned char>(*text)))
    report_warning("leading whitespace ignored");
  else if (out_of_range)
    report_warning("numeric overflow detected");
}

// strtol with the shared warnings; int_range also warns about values that
// do not fit 32 bits.
long convert_long(const char* text, bool int_range) {
  if (*text == '\0') {
    report_warning("empty string treated as 0");
    return 0;
  }
  errno = 0;
  char* end;
  long v = strtol(text, &end, 10);
  check_conversion(text, end,
                   errno == ERANGE || (int_range && (v < INT_MIN || v > INT_MAX)));
  return v;
}

long format_long_arg(const char* text) { return convert_long(text, false); }

double format_double_arg(const char* text) {
  if (*text == '\0') {
    report_warning("empty string treated as 0");
    return 0.0;
  }
  errno = 0;
  char* end;
  double v = strtod(text, &end);
  check_conversion(text, end, errno == ERANGE);
  return v;
}

// Reads a run of decimal digits, wrapping in 32 bits like the rest of the
// program's arithmetic.
int read_count(const unsigned char*& p) {
  uint32_t n = 0;
  for (; is_digit(*p); p++) n = n * 10 + (*p - '0');
  return static_cast<int>(n);
}

struct Cursor {
  int argc;
  TokenData** argv;
  int next;  // the next unused argument

  // The next argument's text, or nullptr when none is left.
  const char* take() {
    if (next >= argc) return nullptr;
    TokenData* td = argv[next++];
    return td->type == TD_TEXT ? td->text : "";
  }
  int take_int() {
    const char* a = take();
    return a ? format_int_arg(a) : 0;
  }
};

// Formats one value with the rebuilt directive straight into the result.
// bound is an upper limit of the output's length, known before formatting;
// padding is the largest width or precision that adds bytes to it.
template <typename... Values>
void emit(Arena* result, const char* tmpl, long long padding, long long bound,
          const char* directive, Values... values) {
  if (padding > kMaxPadding || bound > INT_MAX) {
    report_warning("Warning: formatted output too long in `%s'", tmpl);
    return;
  }
  size_t room = static_cast<size_t>(bound) + 1;
  char* out = result->reserve(room);
  errno = 0;
  int n = snprintf(out, room, directive, values...);
  if (n >= 0 && static_cast<size_t>(n) >= room) {
    // The bound was short after all; format again with the exact size.
    room = static_cast<size_t>(n) + 1;
    out = result->reserve(room);
    n = snprintf(out, room, directive, values...);
  }
  if (n < 0 && errno == ENOMEM) memory_exhausted();
  if (n < 0) {
    report_warning("Warning: formatted output too long in `%s'", tmpl);
    return;
  }
  // A %c of 0 contributes only the padding before it.
  result->commit(strnlen(out, static_cast<size_t>(n)));
}

}  // namespace

int format_int_arg(const char* text) {
  // The low 32 bits, as the directive's int argument.
  long v = convert_long(text, true);
  return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
}

void format_text(Arena* result, int argc, TokenData** argv) {
  const char* tmpl = argc > 0 && argv[0]->type == TD_TEXT ? argv[0]->text : "";
  Cursor args{argc, argv, 1};
  const unsigned char* p = reinterpret_cast<const unsigned char*>(tmpl);
  char directive[14] = "%'+- 0#*.*hhd";
  bool accepted[128];

  for (;;) {
    const unsigned char* percent =
        reinterpret_cast<const unsigned char*>(strchr(reinterpret_cast<const char*>(p), '%'));
    if (percent == nullptr) {
      result->grow_str(reinterpret_cast<const char*>(p));
      return;
    }
    result->grow(p, static_cast<size_t>(percent - p));
    p = percent + 1;
    if (*p == '%') {
      result->grow_byte('%');
      p++;
      continue;
    }

    memset(accepted, 0, sizeof accepted);
    for (const char* c = kConversions; *c; c++) accepted[static_cast<unsigned char>(*c)] = true;

    unsigned flags = 0;
    for (bool more = true; more;) {
      more = false;
      for (const auto& f : kFlags) {
        if (*p == f.c) {
          flags |= f.flag;
          disallow(accepted, f.disables);
          p++;
          more = true;
          break;
        }
      }
    }
    char* d = directive + 1;
    for (const auto& f : kFlags)
      if (flags & f.flag) *d++ = f.c;
    *d++ = '*';
    char* after_width = d;

    int width = 0;
    if (*p == '*') {
      p++;
      width = args.take_int();
    } else {
      width = read_count(p);
    }

    *d++ = '.';
    *d++ = '*';
    int precision = -1;
    if (*p == '.') {
      p++;
      accepted[static_cast<unsigned char>('c')] = false;
      if (*p == '*') {
        p++;
        precision = args.take_int();
      } else {
        precision = read_count(p);
      }
    }

    bool is_long = false;
    if (*p == 'l') {
      *d++ = 'l';
      p++;
      is_long = true;
      disallow(accepted, "cs");
    } else if (*p == 'h') {
      *d++ = 'h';
      p++;
      if (*p == 'h') {
        *d++ = 'h';
        p++;
      }
      disallow(accepted, "aAceEfFgGs");
    }

    const unsigned char c = *p;
    if (c >= 0x80 || !accepted[c]) {
      report_warning("Warning: unrecognized specifier in `%s'", tmpl);
      if (c == '\0') return;
      p++;
      continue;
    }
    p++;
    *d++ = static_cast<char>(c);
    *d = '\0';

    // Every output is padded to at least |width|; precision < 0 means none.
    const long long pad = width < 0 ? -static_cast<long long>(width) : width;
    const long long digits = precision > 0 ? precision : 0;
    auto at_least_width = [pad](long long body) { return body > pad ? body : pad; };
    const long long pad_or_digits = pad > digits ? pad : digits;
    switch (c) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X': {
        // Sign or "0x" plus at most 22 octal digits of a 64-bit value.
        const long long bound = at_least_width(digits + 24);
        if (is_long) {
          const char* a = args.take();
          emit(result, tmpl, pad_or_digits, bound, directive, width, precision,
               a ? format_long_arg(a) : 0L);
        } else {
          emit(result, tmpl, pad_or_digits, bound, directive, width, precision, args.take_int());
        }
        break;
      }
      case 'c': {
        after_width[0] = 'c';
        after_width[1] = '\0';
        emit(result, tmpl, pad, at_least_width(1), directive, width, args.take_int());
        break;
      }
      case 's': {
        const char* a = args.take();
        if (a == nullptr) a = "";
        long long len = static_cast<long long>(strlen(a));
        if (precision >= 0 && precision < len) len = precision;
        // A precision only cuts the text, so only the width is padding.
        emit(result, tmpl, pad, at_least_width(len), directive, width, precision, a);
        break;
      }
      default: {
        // Floating point: %f of the largest double has 309 integer digits.
        const char* a = args.take();
        const double v = a ? format_double_arg(a) : 0.0;
        const long long bound = at_least_width((precision < 0 ? 6 : digits) + 330);
        emit(result, tmpl, pad_or_digits, bound, directive, width, precision, v);
        break;
      }
    }
  }
}
