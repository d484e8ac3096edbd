#include "scanner.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "diagnostics.h"
#include "regex/regex.h"
#include "symbols.h"

ScanSyntax scan_syntax;

namespace {

constexpr const char kDefaultWordRegexp[] = "[_a-zA-Z][_a-zA-Z0-9]*";

struct ScannerState {
  int comment_first = -1;
  int quote_first = -1;
  int quote_close = -1;
  // How many bytes are of class BYTE_EXPR_WORD.
  int expression_word_bytes = 0;
  bool bulk = true;
  // The word expression, when the syntax is not the built-in one.
  Regex* word_regex = nullptr;
  RegexRegisters word_regs;
  bool word_start[256] = {};
  // Whether a word under the expression can hold a newline (which the line
  // count must see) or a NUL (which ends the text a word is looked up and
  // output by): the bulk reading of words looks for them only then.
  bool word_may_break = false;
  int word_groups = 0;
  // Either of the two, or a group to take the lookup text from: reading a
  // word in bulk needs more than its length.
  bool word_needs_care = false;
};
ScannerState S;

// The class of byte c under the syntax in force.  In the order of
// precedence: comment, then word, then quote; a NUL byte is read as a token
// that leaves no text.
ByteClass class_of(int c) {
  if (c == 0 || c == S.comment_first) return BYTE_DELIMITER;
  if (starts_word(c)) return scan_syntax.builtin_words ? BYTE_WORD : BYTE_EXPR_WORD;
  if (c == S.quote_first) return BYTE_DELIMITER;
  switch (single_byte_kind(static_cast<unsigned char>(c))) {
    case TOKEN_OPEN:
      return BYTE_OPEN;
    case TOKEN_COMMA:
      return BYTE_COMMA;
    case TOKEN_CLOSE:
      return BYTE_CLOSE;
    default:
      return BYTE_PLAIN;
  }
}

void set_class(int c, ByteClass k) {
  ByteClass& slot = scan_syntax.byte_class[c];
  S.expression_word_bytes += (k == BYTE_EXPR_WORD) - (slot == BYTE_EXPR_WORD);
  slot = k;
  scan_syntax.expression_words = S.expression_word_bytes != 0;
}

void update_bulk_quotes() {
  const int q = S.quote_first;
  const bool bulk = q > 0 && S.quote_close >= 0 && q != S.comment_first && !starts_word(q);
  scan_syntax.quote_open = bulk ? q : -1;
  scan_syntax.quote_close = static_cast<unsigned char>(S.quote_close);
}

// After a change of the word syntax, which concerns every byte.
void rebuild_byte_classes() {
  for (int c = 0; c < 256; c++) set_class(c, class_of(c));
  update_bulk_quotes();
}

// After a change of the delimiters, which concerns only the bytes that
// began one before or begin one now: a change of quotes costs the same
// whatever the byte classes hold.
void reclassify(int c) {
  if (c >= 0) set_class(c, class_of(c));
}

}  // namespace

namespace {
bool apply_word_regexp(const char* regexp);
}  // namespace

void scanner_init(int comment_first, int quote_first, int quote_close,
                  const char* word_regexp) {
  S.bulk = getenv("TQ_NO_BULK") == nullptr;
  S.comment_first = comment_first;
  S.quote_first = quote_first;
  S.quote_close = quote_close;
  // No word syntax unless the expression gives one.
  scan_syntax.builtin_words = false;
  memset(S.word_start, 0, sizeof S.word_start);
  if (!apply_word_regexp(word_regexp)) rebuild_byte_classes();
}

void set_delimiter_starts(int comment_first, int quote_first, int quote_close) {
  const int old_comment = S.comment_first, old_quote = S.quote_first;
  S.comment_first = comment_first;
  S.quote_first = quote_first;
  S.quote_close = quote_close;
  reclassify(old_comment);
  reclassify(old_quote);
  reclassify(comment_first);
  reclassify(quote_first);
  update_bulk_quotes();
}

bool bulk_scans_on() { return S.bulk; }

bool starts_word(int c) {
  if (c >= 256) return false;
  return scan_syntax.builtin_words ? kBuiltinWordBytes.start[c] : S.word_start[c];
}

namespace {

// set_word_regexp, telling whether the expression was taken (and the byte
// classes rebuilt).
bool apply_word_regexp(const char* regexp) {
  if (regexp[0] == '\0' || strcmp(regexp, kDefaultWordRegexp) == 0) {
    scan_syntax.builtin_words = true;
    rebuild_byte_classes();
    return true;
  }
  const char* error = nullptr;
  Regex* re = regex_compile(regexp, strlen(regexp), true, &error);
  if (!re) {
    report_warning("bad regular expression `%s': %s", regexp, error);
    return false;
  }
  // The trial compile is the word expression: compiling the same text again
  // would give the same program.
  regex_free(S.word_regex, &S.word_regs);
  S.word_regs = RegexRegisters{};
  S.word_regex = re;
  scan_syntax.builtin_words = false;
  S.word_may_break = regex_may_take(re, '\n') || regex_may_take(re, '\0');
  S.word_groups = regex_group_count(re);
  S.word_needs_care = S.word_may_break || S.word_groups != 0;
  const bool* first = regex_first_byte_map(re);
  S.word_start[0] = false;
  // A byte starts a word when a match can begin with it.  Asking further
  // that the byte alone be a match would keep words such as _foo under
  // _\([a-z]+\) from ever starting; a lone byte that is not a match is read
  // as an ordinary character instead.
  for (int c = 1; c < 256; c++) {
    char byte = static_cast<char>(c);
    S.word_start[c] = first ? first[c] : regex_search(re, &byte, 1, 0, 0, nullptr) == 0;
  }
  rebuild_byte_classes();
  return true;
}

}  // namespace

void set_word_regexp(const char* regexp) { apply_word_regexp(regexp); }

void scanner_release() {
  regex_free(S.word_regex, &S.word_regs);
  S.word_regs = RegexRegisters{};
  S.word_regex = nullptr;
  // Without its expression a word syntax would have nothing to match with.
  if (!scan_syntax.builtin_words) {
    memset(S.word_start, 0, sizeof S.word_start);
    rebuild_byte_classes();
  }
}

void expression_word_begin(RegexWord* word) { regex_word_begin(S.word_regex, word); }

bool expression_word_step(RegexWord* word, const char* text, int len) {
  return regex_word_step(S.word_regex, word, text, len);
}

bool expression_word_lookup(const char* word, int n, int* start, int* end) {
  if (regex_search(S.word_regex, word, n, 0, 0, &S.word_regs) < 0) return false;
  int g = S.word_groups >= 1 && S.word_regs.start[1] >= 0 ? 1 : 0;
  *start = S.word_regs.start[g];
  *end = S.word_regs.end[g];
  return true;
}

namespace {

// A word of n bytes at p, read by the expression, that may hold a newline
// or a NUL, or whose lookup text needs the registers of a match.  False
// when only the tokenizer can read it; a null text: the byte alone is an
// ordinary character.
[[gnu::noinline]] bool finish_expression_word(const unsigned char* p, int n, bool whole,
                                              ExprWord* w) {
  const char* word = reinterpret_cast<const char*>(p);
  w->end = p + n;
  w->newlines = 0;
  for (const unsigned char* q = p; q != w->end; q++) {
    if (*q == '\0') return false;
    w->newlines += *q == '\n';
  }
  int start = 0, end = n;
  if (!(whole && S.word_groups == 0) && !expression_word_lookup(word, n, &start, &end) && n == 1) {
    if (single_byte_kind(*p) != TOKEN_SIMPLE) return false;
    w->text = nullptr;
    return true;
  }
  w->text = word + start;
  w->len = end - start;
  return true;
}

}  // namespace

const unsigned char* scan_expression_text(const unsigned char* p, const unsigned char* e,
                                          bool parens_plain, size_t* newlines, ExprWord* word) {
  const ByteClass last_plain = parens_plain ? BYTE_CLOSE : BYTE_PLAIN;
  size_t nl = 0;
  word->text = nullptr;
  // Word lengths are ints: text beyond that is left to the tokenizer (only
  // pushed text can be this long).
  if (e - p > INT_MAX) return p;
  for (;;) {
    ByteClass k;
    // The NUL at e is of class BYTE_DELIMITER.
    while ((k = scan_syntax.byte_class[*p]) <= last_plain) {
      nl += *p == '\n';
      p++;
    }
    if (k != BYTE_EXPR_WORD) break;
    bool whole;
    int n = regex_word_length(S.word_regex, reinterpret_cast<const char*>(p),
                              static_cast<int>(e - p), &whole);
    if (n < 0) break;
    ExprWord w;
    // The common case: a word of more than one byte (which matches whole)
    // under an expression whose words hold neither a newline nor a NUL and
    // have no group to take their lookup text from.
    if (n == 1 || S.word_needs_care) {
      if (!finish_expression_word(p, n, whole, &w)) break;
      if (!w.text) {  // an ordinary character
        nl += *p++ == '\n';
        continue;
      }
    } else {
      w.end = p + n;
      w.text = reinterpret_cast<const char*>(p);
      w.len = n;
      w.newlines = 0;
    }
    const unsigned char* t = reinterpret_cast<const unsigned char*>(w.text);
    if (w.len == 0 || symbol_word_entered(symbol_word_slot(t, static_cast<size_t>(w.len)))) {
      *word = w;
      break;
    }
    nl += w.newlines;
    p = w.end;
  }
  *newlines += nl;
  return p;
}

const unsigned char* scan_plain_expression(const unsigned char* p, const unsigned char* e,
                                           bool parens_plain, size_t* newlines, Symbol** macro,
                                           size_t* macro_len) {
  *macro = nullptr;
  for (;;) {
    ExprWord w;
    p = scan_expression_text(p, e, parens_plain, newlines, &w);
    if (!w.text) return p;
    Symbol* sym = symbol_find_word(w.text, w.len);
    if (sym && sym->value.type != TD_VOID) {
      if (w.newlines == 0) {
        *macro = sym;
        *macro_len = static_cast<size_t>(w.end - p);
      }
      return p;
    }
    *newlines += w.newlines;
    p = w.end;
  }
}

const unsigned char* scan_expression_argument(const unsigned char* p, const unsigned char* e,
                                              int* depth, size_t* newlines, ArgumentScan* result,
                                              Symbol** macro, size_t* macro_len) {
  return scan_to_argument_end(p, e, depth, newlines, result, macro, macro_len,
                              [](const unsigned char* p, const unsigned char* e, size_t* newlines,
                                 Symbol** macro, size_t* macro_len) {
                                return scan_plain_expression(p, e, false, newlines, macro,
                                                             macro_len);
                              });
}

bool holds_long_word(const char* text, size_t len) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* e = p + len;
  while (p != e) {
    size_t n = 1;
    if (scan_syntax.byte_class[*p] == BYTE_WORD) {
      while (p + n != e && builtin_word_part(p[n])) n++;
    } else if (scan_syntax.byte_class[*p] == BYTE_EXPR_WORD) {
      bool whole;
      size_t left = static_cast<size_t>(e - p);
      int k = regex_word_length(S.word_regex, reinterpret_cast<const char*>(p),
                                static_cast<int>(left < INT_MAX ? left : INT_MAX), &whole);
      if (k > 1) n = static_cast<size_t>(k);
    }
    if (n > 8) return true;
    p += n;
  }
  return false;
}

void scanner_reset_for_testing() {
  regex_free(S.word_regex, &S.word_regs);
  S = ScannerState();
  scan_syntax = ScanSyntax();
}
