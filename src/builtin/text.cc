// Builtins that compute on text: len, index, substr, translit, and the two
// regular-expression builtins regexp and patsubst with their replacement
// templates.
#include <cstring>
#include <string>

#include "arena.h"
#include "builtin.h"
#include "diagnostics.h"
#include "handlers.h"
#include "regex/regex.h"
#include "scanner.h"
#include "text_helpers.h"

namespace {

// Set once the "\0" warning has been given; it is given once per run.
bool warned_backslash_zero = false;

// The compiled patterns of recent regexp and patsubst calls, keyed on the
// pattern's bytes: libraries call them with the same few patterns over and
// over, and compiling a pattern costs more than searching a short subject.
// A search leaves scratch memory sized to its subject in the compiled
// pattern, so only searches of short subjects keep theirs.  Off with the
// bulk scans (TQ_NO_BULK), so that the tests can compare the two.
constexpr int kCachedPatterns = 8;
constexpr size_t kCachedPatternMax = 256;
constexpr int kCachedSubjectMax = 64 * 1024;
struct PatternCache {
  std::string pattern[kCachedPatterns];
  Regex* compiled[kCachedPatterns] = {};
  int next = 0;  // the entry replaced next
};
PatternCache patterns;

// The compiled pattern for a search of a subject len bytes long, or null
// (the error set).  *cached: the cache owns it; else the caller frees it.
Regex* compile_pattern(const char* pattern, size_t len, int subject_len, const char** error,
                       bool* cached) {
  *cached = bulk_scans_on() && len <= kCachedPatternMax && subject_len <= kCachedSubjectMax;
  if (!*cached) return regex_compile(pattern, len, false, error);
  for (int i = 0; i < kCachedPatterns; i++) {
    if (patterns.compiled[i] && patterns.pattern[i].size() == len &&
        memcmp(patterns.pattern[i].data(), pattern, len) == 0)
      return patterns.compiled[i];
  }
  Regex* re = regex_compile(pattern, len, false, error);
  if (!re) return nullptr;
  int slot = patterns.next;
  patterns.next = (slot + 1) % kCachedPatterns;
  regex_free(patterns.compiled[slot], nullptr);
  patterns.compiled[slot] = re;
  patterns.pattern[slot].assign(pattern, len);
  return re;
}

void release_pattern(Regex* re, bool cached, RegexRegisters* regs) {
  regex_free(cached ? nullptr : re, regs);
}

// The expanded sets of translit, kept for their memory; made at the first
// use, which the start of a run need not pay for.
std::string* expanded_sets() {
  static std::string sets[2];
  return sets;
}

// Expands "a-z" style ranges (descending ones too) into *out and returns
// its text, NUL-terminated.  Not into the result arena: the expansion may
// be appended to text already there (an argument being collected).
const char* expand_char_ranges(const char* s, std::string* out) {
  out->clear();
  int prev = -1;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; p++) {
    if (*p == '-' && prev >= 0) {
      if (p[1] == '\0') {
        out->push_back('-');
        break;
      }
      int end = p[1];
      if (end > prev) {
        for (int c = prev + 1; c <= end; c++) out->push_back(static_cast<char>(c));
      } else {
        for (int c = prev - 1; c >= end; c--) out->push_back(static_cast<char>(c));
      }
      prev = end;
      p++;
    } else {
      out->push_back(static_cast<char>(*p));
      prev = *p;
    }
  }
  return out->c_str();
}

// Appends the template with \& (and \0) for the whole match and \1..\9 for
// the groups.
void expand_replacement(Arena* result, const char* subject, const char* tmpl,
                        const RegexRegisters& regs, int groups) {
  const char* p = tmpl;
  for (;;) {
    const char* backslash = strchr(p, '\\');
    if (!backslash) {
      result->grow_str(p);
      return;
    }
    result->grow(p, static_cast<size_t>(backslash - p));
    unsigned char b = static_cast<unsigned char>(backslash[1]);
    p = backslash + 2;
    if (b >= '1' && b <= '9') {
      int n = b - '0';
      if (n > groups) {
        report_warning("Warning: sub-expression %d not present", n);
      } else if (regs.start[n] >= 0) {
        result->grow(subject + regs.start[n], static_cast<size_t>(regs.end[n] - regs.start[n]));
      }
    } else if (b == '&' || b == '0') {
      if (b == '0' && !warned_backslash_zero) {
        warned_backslash_zero = true;
        report_warning("Warning: \\0 will disappear, use \\& instead in replacements");
      }
      result->grow(subject + regs.start[0], static_cast<size_t>(regs.end[0] - regs.start[0]));
    } else if (b == '\0') {
      report_warning("Warning: trailing \\ ignored in replacement");
      return;
    } else {
      result->grow_byte(static_cast<char>(b));
    }
  }
}

// The short form of translit: at most two bytes to replace, one pass.
void translit_short(Arena* result, const char* data, int len, const char* from,
                    const char* to) {
  unsigned char f0 = static_cast<unsigned char>(from[0]);
  unsigned char f1 = static_cast<unsigned char>(from[1]);
  size_t to_len = strlen(to);
  const char* run = data;
  for (const char* p = data; p < data + len; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c != f0 && c != f1) continue;
    result->grow(run, static_cast<size_t>(p - run));
    run = p + 1;
    if (c == f0) {
      if (to_len >= 1) result->grow_byte(to[0]);
    } else if (to_len >= 2) {
      result->grow_byte(to[1]);
    }
  }
  result->grow(run, static_cast<size_t>(data + len - run));
}

void translit_long(Arena* result, const char* data, const char* from, const char* to) {
  bool seen[256] = {};
  unsigned char map[256] = {};
  const char* t = to;
  for (const unsigned char* f = reinterpret_cast<const unsigned char*>(from); *f; f++) {
    if (!seen[*f]) {
      seen[*f] = true;
      map[*f] = static_cast<unsigned char>(*t);
    }
    if (*t) t++;
  }
  const char* run = data;
  const char* p = data;
  for (; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!seen[c]) continue;
    result->grow(run, static_cast<size_t>(p - run));
    run = p + 1;
    if (map[c]) result->grow_byte(static_cast<char>(map[c]));
  }
  result->grow(run, static_cast<size_t>(p - run));
}

}  // namespace

void builtin_len(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 2)) return;
  int_to_text(result, arg_len(argc, argv, 1));
}

void builtin_index(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 3, 3)) {
    if (argc == 2) result->grow_byte('0');
    return;
  }
  const char* haystack = arg_text(argc, argv, 1);
  const char* found = strstr(haystack, arg_text(argc, argv, 2));
  int_to_text(result, found ? static_cast<int>(found - haystack) : -1);
}

void builtin_substr(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 3, 4)) {
    if (argc == 2) result->grow(arg_text(argc, argv, 1), static_cast<size_t>(arg_len(argc, argv, 1)));
    return;
  }
  int avail = arg_len(argc, argv, 1);
  int start, count = avail;
  if (!parse_numeric_arg(argv, arg_text(argc, argv, 2), &start)) return;
  if (argc >= 4 && !parse_numeric_arg(argv, arg_text(argc, argv, 3), &count)) return;
  if (start < 0 || start >= avail || count <= 0) return;
  if (count > avail - start) count = avail - start;
  result->grow(arg_text(argc, argv, 1) + start, static_cast<size_t>(count));
}

void builtin_translit(Arena* result, int argc, TokenData** argv) {
  const char* data = arg_text(argc, argv, 1);
  int data_len = arg_len(argc, argv, 1);
  if (!check_arg_count(argv, argc, 3, 4)) {
    if (argc == 2) result->grow(data, static_cast<size_t>(data_len));
    return;
  }
  const char* from = arg_text(argc, argv, 2);
  const char* to = arg_text(argc, argv, 3);
  if (*data == '\0' || *from == '\0') {
    result->grow(data, static_cast<size_t>(data_len));
    return;
  }
  if (strchr(to, '-')) to = expand_char_ranges(to, &expanded_sets()[0]);
  if (strlen(from) <= 2) {
    translit_short(result, data, data_len, from, to);
    return;
  }
  if (strchr(from, '-')) from = expand_char_ranges(from, &expanded_sets()[1]);
  translit_long(result, data, from, to);
}

void builtin_regexp(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 3, 4)) {
    if (argc == 2) result->grow_byte('0');
    return;
  }
  const char* pattern = arg_text(argc, argv, 2);
  const char* subject = arg_text(argc, argv, 1);
  int len = arg_len(argc, argv, 1);
  const char* error = nullptr;
  bool cached;
  Regex* re = compile_pattern(pattern, static_cast<size_t>(arg_len(argc, argv, 2)), len, &error,
                              &cached);
  if (!re) {
    report_warning("bad regular expression: `%s': %s", pattern, error);
    return;
  }
  bool replace = argc >= 4;
  RegexRegisters regs;
  int at = regex_search(re, subject, len, 0, len, replace ? &regs : nullptr);
  if (at == -2) {
    report_warning("error matching regular expression `%s'", pattern);
  } else if (!replace) {
    int_to_text(result, at);
  } else if (at >= 0) {
    expand_replacement(result, subject, arg_text(argc, argv, 3), regs, regex_group_count(re));
  }
  release_pattern(re, cached, &regs);
}

void builtin_patsubst(Arena* result, int argc, TokenData** argv) {
  const char* subject = arg_text(argc, argv, 1);
  int len = arg_len(argc, argv, 1);
  if (!check_arg_count(argv, argc, 3, 4)) {
    if (argc == 2) result->grow(subject, static_cast<size_t>(len));
    return;
  }
  const char* pattern = arg_text(argc, argv, 2);
  const char* error = nullptr;
  bool cached;
  Regex* re = compile_pattern(pattern, static_cast<size_t>(arg_len(argc, argv, 2)), len, &error,
                              &cached);
  if (!re) {
    report_warning("bad regular expression `%s': %s", pattern, error);
    return;
  }
  const char* tmpl = arg_text(argc, argv, 3);
  int groups = regex_group_count(re);
  RegexRegisters regs;
  int offset = 0;
  while (offset <= len) {
    int at = regex_search(re, subject, len, offset, len - offset, &regs);
    if (at == -2) {
      report_warning("error matching regular expression `%s'", pattern);
      break;
    }
    if (at == -1) {
      if (offset < len) result->grow(subject + offset, static_cast<size_t>(len - offset));
      break;
    }
    result->grow(subject + offset, static_cast<size_t>(at - offset));
    expand_replacement(result, subject, tmpl, regs, groups);
    offset = regs.end[0];
    if (regs.start[0] == regs.end[0]) {
      // An empty match: copy one byte so the next search moves on.
      if (offset < len) result->grow_byte(subject[offset]);
      offset++;
    }
  }
  release_pattern(re, cached, &regs);
}

void text_builtins_reset_for_testing() {
  warned_backslash_zero = false;
  for (int i = 0; i < 2; i++) std::string().swap(expanded_sets()[i]);
}
