#include "regex/regex.h"

#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "regex/regex_internal.h"
#include "regex_reference.h"

namespace {

struct Compiled {
  Regex* re = nullptr;
  std::string error;
  RegexRegisters regs;
  explicit Compiled(const std::string& pattern, bool map = false) {
    const char* err = nullptr;
    re = regex_compile(pattern.data(), pattern.size(), map, &err);
    if (!re) error = err;
  }
  ~Compiled() { regex_free(re, &regs); }
  int search(const std::string& s, int start = 0, bool with_regs = true) {
    return regex_search(re, s.data(), static_cast<int>(s.size()), start,
                        static_cast<int>(s.size()) - start, with_regs ? &regs : nullptr);
  }
  std::string group(const std::string& s, int g) const {
    if (regs.start[g] < 0) return "<unset>";
    return s.substr(regs.start[g], regs.end[g] - regs.start[g]);
  }
};

// Whether text[0..n) (n >= 1) matches whole, read as a word a byte at a
// time.
bool matches_whole(Regex* re, const char* text, int n) {
  RegexWord word;
  regex_word_begin(re, &word);
  bool accepting = false;
  for (int k = 1; k <= n; k++) accepting = regex_word_step(re, &word, text, k);
  return accepting;
}

// pattern, subject, start offset, expected offset, expected match text.
struct SearchCase {
  const char* pattern;
  const char* subject;
  int start;
  int at;
  const char* match;
};

TEST(Regex, PatternLanguage) {
  const SearchCase cases[] = {
      // Plain parentheses, braces and bar are literal; \| alternates.
      {"a|b", "xa|b", 0, 1, "a|b"},
      {"a\\|b", "xb", 0, 1, "b"},
      {"(x)", "a(x)", 0, 1, "(x)"},
      {"a{2}", "aa a{2}", 0, 3, "a{2}"},
      {"a\\{2\\}", "a{2}", 0, 0, "a{2}"},
      {"\\|b", "xb", 0, 0, ""},
      // Repetition, and where * + ? are literal.
      {"*a", "b*a", 0, 1, "*a"},
      {"\\(*a\\)", "*a", 0, 0, "*a"},
      {"x\\|+a", "+a", 0, 0, "+a"},
      {"a+", "baaa", 0, 1, "aaa"},
      {"a\\+", "aa+", 0, 1, "a+"},
      {"ab?c", "ac abc", 0, 0, "ac"},
      {"ab\\?c", "ab?c", 0, 0, "ab?c"},
      {"a**", "aaa", 0, 0, "aaa"},
      {"a+?", "aaa", 0, 0, "aaa"},
      {"ba*", "baaab", 0, 0, "baaa"},
      // Anchors only in their places; at newlines inside the subject.
      {"x^", "ax^", 0, 1, "x^"},
      {"^x", "y\nx", 0, 2, "x"},
      {"a$", "ab\na", 0, 3, "a"},
      {"a$b", "a$b", 0, 0, "a$b"},
      {"a$\\|b", "ab", 0, 1, "b"},
      {"\\(a$\\)", "ba", 0, 1, "a"},
      {"\\`a", "aa", 1, -1, ""},
      {"a\\'", "aa", 0, 1, "a"},
      {"$", "ab", 0, 2, ""},
      // Any character, newline excepted; brackets.
      {".", "\n\n", 0, -1, ""},
      {"[^a]", "a\n", 0, 1, "\n"},
      {"[]a]*", "]a]b", 0, 0, "]a]"},
      {"[^]a]", "]ab", 0, 2, "b"},
      {"[a-c]*", "abcd", 0, 0, "abc"},
      {"[z-a]", "az", 0, -1, ""},
      {"[-a]*", "-a-", 0, 0, "-a-"},
      {"[a-]*", "-a-", 0, 0, "-a-"},
      {"[\\]", "\\", 0, 0, "\\"},
      {"[[:alpha:]]", "l]", 0, 0, "l]"},
      {"[[:alpha:]]", "b]", 0, -1, ""},
      {"[[=a=]b]*", "abba", 0, 0, "abba"},
      {"[[.-.]a]*", "a-a", 0, 0, "a-a"},
      // Escapes.
      {"\\n", "n", 0, 0, "n"},
      {"a\\.c", "abc a.c", 0, 4, "a.c"},
      {"\\w+", "foo_bar", 0, 0, "foo_bar"},
      {"\\w\\+", "a+", 0, 0, "a+"},
      {"\\W", "ab-", 0, 2, "-"},
      {"\\s\\S", "a  b", 0, 2, " b"},
      {"\\bfoo\\b", "afoo foo", 0, 5, "foo"},
      {"\\Boo", "oo foo", 0, 4, "oo"},
      {"\\<b", "ab b", 0, 3, "b"},
      {"a\\>", "aa a", 0, 1, "a"},
      {"\\(a\\)\\1", "abaa", 0, 2, "aa"},
      // Leftmost, then longest.
      {"a\\|ab\\|abc", "xabcd", 0, 1, "abc"},
      {"x*", "abc", 0, 0, ""},
      {"b", "abcabc", 3, 4, "b"},
      {"^a", "abcabc", 3, -1, ""},
      {"\\bc", "abcabc", 2, -1, ""},
      {"\\<a", "ab ab", 1, 3, "a"},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(std::string("pattern ") + c.pattern + " subject " + c.subject);
    Compiled re(c.pattern);
    ASSERT_TRUE(re.re) << re.error;
    std::string s = c.subject;
    int at = re.search(s, c.start);
    EXPECT_EQ(at, c.at);
    if (at >= 0 && c.at >= 0) {
      EXPECT_EQ(re.group(s, 0), c.match);
    }
    EXPECT_EQ(re.search(s, c.start, false), c.at) << "without registers";
  }
}

TEST(Regex, EmbeddedZeroBytes) {
  std::string pattern("a.c\\|x", 6);
  std::string subject("zza\0c", 5);
  Compiled re(pattern);
  EXPECT_EQ(re.search(subject), 2);
  Compiled zero(std::string("\0+", 2));
  std::string zeros("a\0\0b", 4);
  EXPECT_EQ(zero.search(zeros), 1);
  EXPECT_EQ(zero.regs.end[0], 3);
}

TEST(Regex, CompileErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\\", "Trailing backslash"},
      {"\\(a", "Unmatched ( or \\("},
      {"\\(\\(a\\)", "Unmatched ( or \\("},
      {"a\\)", "Unmatched ) or \\)"},
      {"\\)\\(", "Unmatched ) or \\)"},
      {"[a", "Unmatched [, [^, [:, [., or [="},
      {"[]", "Unmatched [, [^, [:, [., or [="},
      {"[^]", "Unmatched [, [^, [:, [., or [="},
      {"[[=a]", "Unmatched [, [^, [:, [., or [="},
      {"[[.a.]", "Unmatched [, [^, [:, [., or [="},
      {"\\(a\\)\\2", "Invalid back reference"},
      {"\\(a\\1\\)", "Invalid back reference"},
      {"\\1", "Invalid back reference"},
      {"[[.xy.]]", "Invalid collation character"},
      {"[[=xy=]]", "Invalid collation character"},
      {"[[..]]", "Invalid collation character"},
      {"[[.a.b.]]", "Invalid collation character"},
      {"[a-[=b=]]", "Invalid range end"},
      {"[[=a=]-z]", "Invalid range end"},
      {"[a-[.zz.]]", "Invalid collation character"},
      {"[a-c-e]", "Invalid range end"},
  };
  for (const auto& [pattern, error] : cases) {
    Compiled re(pattern);
    EXPECT_EQ(re.re, nullptr) << pattern;
    EXPECT_EQ(re.error, error) << pattern;
  }
  const char* const texts[] = {
      "Success", "No match", "Invalid regular expression", "Invalid collation character",
      "Invalid character class name", "Trailing backslash", "Invalid back reference",
      "Unmatched [, [^, [:, [., or [=", "Unmatched ( or \\(", "Unmatched \\{",
      "Invalid content of \\{\\}", "Invalid range end", "Memory exhausted",
      "Invalid preceding regular expression", "Premature end of regular expression",
      "Regular expression too big", "Unmatched ) or \\)"};
  for (int code = 0; code <= 16; code++) EXPECT_STREQ(regex_error_text(code), texts[code]);
  for (int code : {-1, 17}) EXPECT_STREQ(regex_error_text(code), texts[2]);
}

TEST(Regex, RegistersHoldGroupsPlusOneUnusedEntry) {
  Compiled re("\\(a\\)\\|\\(b\\)");
  EXPECT_EQ(regex_group_count(re.re), 2);
  std::string s = "xb";
  ASSERT_EQ(re.search(s), 1);
  ASSERT_EQ(re.regs.count, 4);
  EXPECT_EQ(re.regs.start[1], -1);
  EXPECT_EQ(re.regs.end[1], -1);
  EXPECT_EQ(re.group(s, 2), "b");
  EXPECT_EQ(re.regs.start[3], -1);
  EXPECT_EQ(re.regs.end[3], -1);
  // A later search with the same registers overwrites every entry.
  std::string t = "a";
  ASSERT_EQ(re.search(t), 0);
  EXPECT_EQ(re.group(t, 1), "a");
  EXPECT_EQ(re.regs.start[2], -1);
  // The same register set follows a pattern with more groups.
  Compiled more("\\(a\\)\\(b\\)\\(c\\)");
  more.regs = re.regs;
  re.regs = RegexRegisters();
  std::string u = "abc";
  ASSERT_EQ(more.search(u), 0);
  EXPECT_EQ(more.regs.count, 5);
  EXPECT_EQ(more.group(u, 3), "c");
}

// Starts outside the subject find nothing, and a negative range searches
// at the start only.
TEST(Regex, SearchBounds) {
  Compiled a("a"), b("b");
  const char* s = "ab";
  const struct {
    Compiled* re;
    int len, start, range, want;
  } cases[] = {
      {&a, 2, -1, 3, -1}, {&a, 2, 3, 0, -1}, {&a, -1, 0, 0, -1},
      {&b, 2, 2, 0, -1},  {&b, 2, 0, -5, -1}, {&a, 2, 0, -5, 0},
      {&b, 2, 1, -1, 1},  {&b, 2, 0, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(regex_search(c.re->re, s, c.len, c.start, c.range, &c.re->regs), c.want)
        << "len " << c.len << " start " << c.start << " range " << c.range;
  }
}

// Group positions where the POSIX rules fix them.
TEST(Regex, GroupPositions) {
  struct Case {
    const char* pattern;
    const char* subject;
    std::vector<std::string> groups;  // 1..g
  };
  const Case cases[] = {
      {"\\(a\\|ab\\)\\(bc\\|c\\)", "abc", {"ab", "c"}},
      {"\\(a*\\)\\(a*\\)", "aaa", {"aaa", ""}},
      {"a*\\(a*\\)", "aa", {""}},
      {"\\(a\\|aa\\)*", "aaa", {"a"}},
      {"\\(a\\|ab\\|b\\)*", "ab", {"ab"}},
      {"\\(ab\\|a\\)\\(bc\\|c\\)*", "abc", {"ab", "c"}},
      {"\\(\\(a\\)\\|b\\)*", "ab", {"b", "<unset>"}},
      {"\\(a*\\)*", "b", {"<unset>"}},
      {"\\(a*\\)+", "b", {""}},
      {"\\(a*\\)?", "b", {""}},
      {"\\(x\\)?y", "y", {"<unset>"}},
      // Stacked operators: x+? and x?+ try one empty iteration, x*? none.
      {"\\(a*\\)+?", "b", {""}},
      {"\\(a*\\)?+", "b", {""}},
      {"\\(a*\\)*?", "b", {"<unset>"}},
      {"\\(x\\)+?y", "y", {"<unset>"}},
      {"\\(a\\|b\\)**", "ab", {"b"}},
      {"\\(\\(a*\\)b\\)*", "abb", {"b", ""}},
      {"\\([ab]*\\)\\(b*\\)", "abb", {"abb", ""}},
      {"\\(.*\\)\\(bc\\|c\\)", "abc", {"ab", "c"}},
      {"x\\(\\(y\\)\\|z\\)*", "xyzy", {"y", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
    Compiled re(c.pattern);
    ASSERT_TRUE(re.re) << re.error;
    std::string s = c.subject;
    ASSERT_EQ(re.search(s), 0);
    for (size_t g = 0; g < c.groups.size(); g++) EXPECT_EQ(re.group(s, g + 1), c.groups[g]) << g + 1;
  }
}

TEST(Regex, BackReferences) {
  Compiled re("\\(a*\\)b\\1$");
  std::string s = "aaabaa";
  ASSERT_EQ(re.search(s), 1);
  EXPECT_EQ(re.group(s, 0), "aabaa");
  EXPECT_EQ(re.group(s, 1), "aa");
  // A group that did not take part makes the reference fail.
  Compiled unset("\\(x\\)*y\\1");
  EXPECT_EQ(unset.search("yz"), -1);
  // Without a possible match the answer comes at once, however long the
  // subject; with one, the search starts only where a match can begin.
  std::string as(20000, 'a');
  for (const char* pattern : {"\\(a\\)\\1*b", "\\(a*\\)\\1b", "\\(\\(a*\\)*\\)*\\1b"}) {
    Compiled none(pattern);
    EXPECT_EQ(none.search(as), -1) << pattern;
  }
  Compiled late("\\(a\\)\\1*b");
  std::string tail = std::string(20000, 'x') + "aab";
  EXPECT_EQ(late.search(tail), 20000);
  EXPECT_EQ(late.regs.end[0], 20003);
  // A match possible at every second start but found only near the end of a
  // 20 KB subject (5 KB in the slower sanitizer build).
#if defined(__SANITIZE_ADDRESS__)
  const int pair_count = 2500;
#else
  const int pair_count = 10000;
#endif
  Compiled pairs("\\(\\(ab\\)*\\)x\\1$");
  std::string ab;
  for (int i = 0; i < pair_count; i++) ab += "ab";
  ab += "xab";
  EXPECT_EQ(pairs.search(ab), 2 * pair_count - 2);
  EXPECT_EQ(pairs.group(ab, 1), "ab");
  // Exploding backtracking ends with a failure, not a hang.
  Compiled hard("\\(\\(a*\\)*\\)*\\1b");
  int at = hard.search(std::string(40, 'a'));
  EXPECT_TRUE(at == -1 || at == -2) << at;
}

TEST(Regex, NoExponentialTimeWithoutBackReferences) {
  std::string as(30000, 'a');
  for (const char* pattern : {"\\(a*\\)*b", "\\(a\\|aa\\)*c", "\\(\\(a*\\)*\\)*\\(a*\\)*b"}) {
    Compiled re(pattern);
    EXPECT_EQ(re.search(as), -1) << pattern;
  }
  // Groups over a long match are still placed in linear time.
  Compiled re("\\(a*\\)\\(a*\\)b");
  std::string s = as + "b";
  ASSERT_EQ(re.search(s), 0);
  EXPECT_EQ(re.regs.end[1], 30000);
  // And a repeated group whose every try runs to the end of the text.
  Compiled rep("\\(a*b\\|a\\)*");
  ASSERT_EQ(rep.search(as), 0);
  EXPECT_EQ(rep.regs.start[1], 29999);
  // So are many groups in a row.
  std::string many;
  for (int i = 0; i < 1000; i++) many += i % 2 ? "\\(a\\)" : "\\([ab]\\|c\\)";
  Compiled row(many + "*");
  ASSERT_EQ(row.search(as.substr(0, 2000)), 0);
  EXPECT_EQ(row.regs.count, 1002);
  EXPECT_EQ(row.regs.start[999], 998);
  EXPECT_EQ(row.regs.start[1000], 1999);
}

TEST(Regex, HugeAndDeepPatternsDoNotExhaustTheStack) {
  std::string deep;
  for (int i = 0; i < 100000; i++) deep += "\\(";
  EXPECT_EQ(Compiled(deep).error, "Regular expression too big");
  std::string closed;
  for (int i = 0; i < 100000; i++) closed += "\\(";
  for (int i = 0; i < 100000; i++) closed += "\\)";
  EXPECT_EQ(Compiled(closed).error, "Regular expression too big");
  std::string nested;
  for (int i = 0; i < 500; i++) nested += "\\(a";
  for (int i = 0; i < 500; i++) nested += "\\)*";
  Compiled ok(nested);
  ASSERT_TRUE(ok.re) << ok.error;
  EXPECT_EQ(ok.search("aaaa"), 0);
  EXPECT_EQ(ok.regs.end[0], 4);
  Compiled stars("a" + std::string(100000, '*'));
  ASSERT_TRUE(stars.re);
  EXPECT_EQ(stars.search("baa"), 0);
  std::string alts;
  for (int i = 0; i < 100000; i++) alts += "a\\|";
  alts += "b";
  Compiled wide(alts);
  ASSERT_TRUE(wide.re);
  EXPECT_EQ(wide.search("xb"), 1);
  std::string lit(1 << 20, 'x');
  Compiled big(lit);
  ASSERT_TRUE(big.re);
  EXPECT_EQ(big.search("y" + lit.substr(0, 1000)), -1);
}

TEST(Regex, FirstByteMap) {
  Compiled re("[a-c]x\\|d", true);
  const bool* map = regex_first_byte_map(re.re);
  ASSERT_NE(map, nullptr);
  for (int c = 0; c < 256; c++) EXPECT_EQ(map[c], (c >= 'a' && c <= 'd')) << c;
  Compiled empty("a*", true);
  EXPECT_TRUE(regex_first_byte_map(empty.re)['z']);  // an empty match begins anywhere
  Compiled none("a");
  EXPECT_EQ(regex_first_byte_map(none.re), nullptr);
}

// The word reader's use: one step per added byte, the word's text moving
// between two buffers, one word state serving several words in turn; each
// answer is an anchored search's, and a word once dead accepts no more.
TEST(Regex, WordStepsAnswerForEveryPrefix) {
  for (const char* pattern : {"[a-z_][a-z0-9_]*", "_\\([a-z]+\\)", "a\\|ab\\|abcd", "x*$",
                              "\\(ab\\)*\\'", "a\\b", "[a-z]+\\>", "\\(a\\)b*\\1"}) {
    SCOPED_TRACE(pattern);
    Compiled inc(pattern), fresh(pattern);
    RegexWord word;
    for (std::string text : {"ab_abcd abcdx", "abcd", "xx", "abaa"}) {
      SCOPED_TRACE(text);
      regex_word_begin(inc.re, &word);
      std::string buf[2];
      bool dead = false;
      for (size_t n = 1; n <= text.size(); n++) {
        std::string& at = buf[n % 2];
        at.assign(text, 0, n);
        int k = static_cast<int>(n);
        bool expect = regex_search(fresh.re, at.data(), k, 0, 0, &fresh.regs) == 0 &&
                      fresh.regs.end[0] == k;
        EXPECT_EQ(regex_word_step(inc.re, &word, at.data(), k), expect) << n;
        if (dead) {
          EXPECT_FALSE(expect) << n;
        }
        dead = word.dead;
      }
    }
  }
  Compiled word("[a-z]*");
  std::string big(1 << 20, 'q');
  RegexWord w;
  regex_word_begin(word.re, &w);
  bool all = true;
  for (int n = 1; n <= static_cast<int>(big.size()); n++) all = regex_word_step(word.re, &w, big.data(), n) && all;
  EXPECT_TRUE(all);
}

TEST(Regex, MultibyteCharacters) {
  const char* old = setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  if (!setlocale(LC_ALL, "C.UTF-8") && !setlocale(LC_ALL, "C.utf8")) GTEST_SKIP() << "no UTF-8 locale";
  {
    std::string s = "x\xc3\xa9y";  // x, e-acute, y
    Compiled dot("x.y");
    EXPECT_EQ(dot.search(s), 0);
    EXPECT_EQ(dot.regs.end[0], 4);
    Compiled star("\xc3\xa9*y");
    EXPECT_EQ(star.search("\xc3\xa9\xc3\xa9y"), 0);
    EXPECT_EQ(star.regs.end[0], 5);
    Compiled bracket("[\xc3\xa0-\xc3\xbf]");
    EXPECT_EQ(bracket.search(s), 1);
    EXPECT_EQ(bracket.regs.end[0], 3);
    Compiled negated("x[^a]y");
    EXPECT_EQ(negated.search(s), 0);
    Compiled word("\\w+");
    EXPECT_EQ(word.search("-" + s), 1);
    EXPECT_EQ(word.regs.end[0], 5);
    Compiled bound("\\by");
    EXPECT_EQ(bound.search(s + " y"), 5);
    Compiled one("[[.\xc3\xa9.]]");
    EXPECT_TRUE(one.re) << one.error;
    Compiled grouped("\\(.\\)\\(.*\\)");
    ASSERT_EQ(grouped.search("\xc3\xa9z"), 0);
    EXPECT_EQ(grouped.regs.end[1], 2);
    // Spaces are classified as characters: U+3000 is one, the bytes of
    // e-acute and a stray byte are not.
    Compiled space("a\\sb");
    EXPECT_EQ(space.search("-a\xe3\x80\x80" "b"), 1);
    EXPECT_EQ(space.regs.end[0], 6);
    Compiled not_space("\\S\\S*");
    EXPECT_EQ(not_space.search("\xe3\x80\x80\xc3\xa9\xff "), 3);
    EXPECT_EQ(not_space.regs.end[0], 6);
    // A word character made of several bytes is one character before a
    // boundary test: no boundary between e-acute and z.
    Compiled inside("\\Bz");
    EXPECT_EQ(inside.search("\xc3\xa9z"), 2);
    // A back-reference search that fails at many starts narrows the starts
    // left, which must fall on characters, never inside one.
    std::string e_acutes;
    for (int i = 0; i < 100; i++) e_acutes += "\xc3\xa9";
    Compiled late("\\(.*\\)x\\1$");
    ASSERT_EQ(late.search(e_acutes + e_acutes + "x" + e_acutes), 200);
    EXPECT_EQ(late.regs.end[1], 400);
    EXPECT_EQ(late.regs.end[0], 601);
  }
  setlocale(LC_ALL, saved.c_str());
}

// Random patterns: half token soup (mostly invalid, for the error texts and
// the context rules of * ^ $), half well-formed trees with groups.
class PatternGenerator {
 public:
  explicit PatternGenerator(unsigned seed) : rng_(seed) {}
  std::mt19937& rng() { return rng_; }

  std::string soup() {
    static const char* const tokens[] = {"a", "b", ".", "[ab]", "[^a]", "*", "+", "?", "\\(",
                                         "\\)", "\\|", "^", "$", "\\1", "\\b", "\\<", "\\>",
                                         "\\`", "\\'", "\\B", "\\w", " "};
    std::string p;
    int n = 1 + static_cast<int>(rng_() % 7);
    for (int i = 0; i < n; i++) p += tokens[rng_() % (sizeof tokens / sizeof *tokens)];
    return p;
  }

  std::string tree(int depth = 0) {
    std::string p = sequence(depth);
    while (rng_() % 4 == 0) p += "\\|" + sequence(depth);
    return p;
  }

 private:
  std::string sequence(int depth) {
    std::string p;
    int n = static_cast<int>(rng_() % 3) + (depth == 0);
    for (int i = 0; i < n; i++) p += item(depth);
    return p;
  }
  std::string item(int depth) {
    static const char* const atoms[] = {"a", "b", ".", "[ab]", "[^b]", "\\b", "\\<", "\\>",
                                        "^", "$", "\\w", " ", "\\1"};
    std::string p;
    if (depth < 3 && rng_() % 3 == 0) p = "\\(" + tree(depth + 1) + "\\)";
    else p = atoms[rng_() % (sizeof atoms / sizeof *atoms)];
    static const char* const ops[] = {"", "", "*", "+", "?", "**"};
    return p + ops[rng_() % (sizeof ops / sizeof *ops)];
  }

  std::mt19937 rng_;
};

// The engine against the reference matcher over many small generated
// patterns and subjects: compile errors, match offsets and lengths always,
// group positions for patterns without back-references (the backtracker
// picks among equally long matches by its own order), and the whole-text
// test.
TEST(Regex, AgreesWithReferenceMatcher) {
  const char subject_chars[] = "ab \n";
  PatternGenerator gen(20240917);
  std::mt19937& rng = gen.rng();
  // The sanitizer build runs a tenth of the cases: there it looks for memory
  // errors, not for disagreements, and the reference matcher is slow there.
#if defined(__SANITIZE_ADDRESS__)
  const int iterations = 4000;
#else
  const int iterations = 40000;
#endif
  for (int iter = 0; iter < iterations; iter++) {
    std::string pattern = iter % 2 ? gen.soup() : gen.tree();
    regex_reference::Pattern ref = regex_reference::Parser(pattern).parse();
    Compiled re(pattern);
    ASSERT_EQ(re.error, ref.error) << pattern;
    if (!re.re) continue;
    for (int k = 0; k < 4; k++) {
      std::string s;
      int slen = static_cast<int>(rng() % 7);
      for (int i = 0; i < slen; i++) s += subject_chars[rng() % 4];
      int start = slen ? static_cast<int>(rng() % (slen + 1)) : 0;
      regex_reference::Matcher m(ref, s);
      std::vector<int> caps;
      int expect = m.search(start, slen - start, &caps);
      if (m.too_big()) continue;
      SCOPED_TRACE("pattern " + pattern + " subject \"" + s + "\" from " + std::to_string(start));
      int at = re.search(s, start);
      ASSERT_EQ(at, expect);
      ASSERT_EQ(re.search(s, start, false), expect);
      if (at < 0) continue;
      ASSERT_EQ(re.regs.end[0], caps[1]);
      if (!ref.has_backref) {
        for (int g = 1; g <= ref.groups; g++) {
          ASSERT_EQ(re.regs.start[g], caps[2 * g]) << "group " << g;
          ASSERT_EQ(re.regs.end[g], caps[2 * g + 1]) << "group " << g;
        }
      }
      regex_reference::Matcher whole(ref, s);
      std::vector<int> wcaps;
      bool expect_whole = whole.search(0, 0, &wcaps) == 0 && wcaps[1] == slen;
      if (whole.too_big()) continue;
      if (slen > 0) {
        ASSERT_EQ(matches_whole(re.re, s.data(), slen), expect_whole);
      }
    }
  }
}

// The anchored tests go through a lazily built automaton where the pattern
// allows; a twin of each pattern kept on the state-set simulation must give
// the same answers: word steps over the subject (with anchored searches
// between them, as the word reader makes them), and anchored searches with
// and without registers from every offset.  A word either twin declares
// dead must accept no longer text.
void expect_automaton_agrees(const std::string& pattern, const std::string& subject) {
  Compiled fast(pattern), slow(pattern);
  ASSERT_TRUE(fast.re) << fast.error;
  slow.re->scratch.dfa.usable = 0;
  SCOPED_TRACE("pattern " + pattern + " subject \"" + subject + "\"");
  int n = static_cast<int>(subject.size());
  RegexWord fast_word, slow_word;
  regex_word_begin(fast.re, &fast_word);
  regex_word_begin(slow.re, &slow_word);
  bool dead = false;
  for (int k = 1; k <= n; k++) {
    bool expect = regex_word_step(slow.re, &slow_word, subject.data(), k);
    ASSERT_EQ(regex_word_step(fast.re, &fast_word, subject.data(), k), expect) << "whole, length " << k;
    if (dead) {
      ASSERT_FALSE(expect) << "accepting after dead, length " << k;
    }
    dead = fast_word.dead || slow_word.dead;
    if (k % 7 == 0) {
      ASSERT_EQ(regex_search(fast.re, subject.data(), k, k / 2, 0, &fast.regs),
                regex_search(slow.re, subject.data(), k, k / 2, 0, &slow.regs));
    }
  }
  for (int start = 0; start <= n; start++) {
    int at = regex_search(fast.re, subject.data(), n, start, 0, &fast.regs);
    ASSERT_EQ(at, regex_search(slow.re, subject.data(), n, start, 0, &slow.regs)) << "from " << start;
    ASSERT_EQ(regex_search(fast.re, subject.data(), n, start, 0, nullptr), at) << "from " << start;
    if (at < 0) continue;
    for (int g = 0; g < fast.regs.count; g++) {
      ASSERT_EQ(fast.regs.start[g], slow.regs.start[g]) << "from " << start << " group " << g;
      ASSERT_EQ(fast.regs.end[g], slow.regs.end[g]) << "from " << start << " group " << g;
    }
  }
}

// The word reader's loop in one call (regex_word_length) against the loop
// itself, word steps on a twin kept on the state-set simulation, with every
// suffix of the subject as the bytes at hand.  Each suffix is asked twice:
// the second call goes the quick way the first one paved.  Between the
// steps of the reference loop, the fast twin steps a word too, which the
// word calls in between must leave intact.
void expect_word_length_agrees(const std::string& pattern, const std::string& subject) {
  Compiled fast(pattern), slow(pattern);
  ASSERT_TRUE(fast.re) << fast.error;
  slow.re->scratch.dfa.usable = 0;
  SCOPED_TRACE("pattern " + pattern + " subject \"" + subject + "\"");
  const bool automaton = regex_internal::dfa_usable(fast.re->re, fast.re->scratch);
  const int n = static_cast<int>(subject.size());
  for (int i = 0; i < n; i += n > 64 ? n / 32 : 1) {
    const char* at = subject.data() + i;  // a NUL follows the bytes at hand
    int m = n - i;
    RegexWord fast_word, slow_word;
    regex_word_begin(fast.re, &fast_word);
    regex_word_begin(slow.re, &slow_word);
    bool expect_whole = regex_word_step(slow.re, &slow_word, at, 1);
    ASSERT_EQ(regex_word_step(fast.re, &fast_word, at, 1), expect_whole) << "from " << i;
    int expect = 1;
    bool whole = false;
    while (expect < m && regex_word_step(slow.re, &slow_word, at, expect + 1)) {
      ASSERT_TRUE(regex_word_step(fast.re, &fast_word, at, expect + 1)) << "from " << i << " length " << expect + 1;
      if (expect % 16 == 1) {
        int j = (i + expect) % n;
        regex_word_length(fast.re, subject.data() + j, n - j, &whole);
      }
      expect++;
    }
    expect_whole = expect_whole || expect > 1;
    // What the automaton cannot read: a multi-byte character, or a pattern
    // with back-references or zero-width tests.
    bool may_give_up = !automaton;
    for (int k = 0; k <= expect && k < m; k++) may_give_up |= fast.re->re.multibyte && (at[k] & 0x80);
    for (int round = 0; round < 2; round++) {
      whole = !expect_whole;
      int got = regex_word_length(fast.re, at, m, &whole);
      // A word that takes every byte may go on past them.
      if (expect == m) {
        ASSERT_EQ(got, -1) << "from " << i;
        continue;
      }
      if (got < 0 && may_give_up) continue;
      ASSERT_EQ(got, expect) << "from " << i << ", round " << round;
      ASSERT_EQ(whole, expect_whole) << "from " << i << ", round " << round;
    }
  }
}

std::string random_text(std::mt19937& rng, const std::vector<std::string>& pieces, int max) {
  std::string s;
  int n = static_cast<int>(rng() % static_cast<unsigned>(max + 1));
  for (int i = 0; i < n; i++) s += pieces[rng() % pieces.size()];
  return s;
}

TEST(Regex, AutomatonAgreesWithStateSetSimulation) {
  PatternGenerator gen(7351);
  std::mt19937& rng = gen.rng();
  const std::vector<std::string> bytes = {"a", "b", " ", "\n", "c", "\xe9"};
  const std::vector<std::string> utf8 = {"a", "b", " ", "\xc3\xa9", "\xc3", "\xa9", "\xe2\x82\xac"};
  const std::vector<std::string> multibyte_patterns = {
      ".*", "[^a]+", "\\w+", "a\xc3\xa9*", "[\xc3\xa0-\xc3\xbf]b*", "\\(.\\)\\(.*\\)",
      "[_a-zA-Z0-9\xc3\xa9]+", "\\W*\xe2\x82\xac", "\\(a\\|\xc3\xa9\\)*b"};
  // A tenth of the cases under the sanitizer, as above.
#if defined(__SANITIZE_ADDRESS__)
  const int scale = 10;
#else
  const int scale = 1;
#endif
  for (int iter = 0; iter < 3000 / scale; iter++) {
    std::string pattern = gen.tree();
    if (!Compiled(pattern).re) continue;
    std::string subject = random_text(rng, bytes, 16);
    expect_automaton_agrees(pattern, subject);
    expect_word_length_agrees(pattern, subject);
  }
  // More states than the automaton keeps: the table is rebuilt many times
  // while a word is being read.
  std::string many = "[ab]*a";
  for (int i = 0; i < 11; i++) many += "[ab]";
  expect_automaton_agrees(many, random_text(rng, {"a", "b"}, 3000 / scale));
  // The same number of states, every one of them accepting, in one long word
  // that ends at the "x".
  expect_word_length_agrees("[ab]*\\|" + many + "c", random_text(rng, {"a", "b"}, 3000 / scale) + "xab");
  // Words of NUL bytes and newlines, which the quick way never takes.
  for (const char* pattern : {".*", "[^a]+", "\\(a\\|\n\\)*b"}) {
    for (int iter = 0; iter < 200 / scale; iter++)
      expect_word_length_agrees(pattern, random_text(rng, {"a", "b", std::string(1, '\0'), "\n"}, 16));
  }

  const char* old = setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  if (!setlocale(LC_ALL, "C.UTF-8") && !setlocale(LC_ALL, "C.utf8")) GTEST_SKIP() << "no UTF-8 locale";
  for (int iter = 0; iter < 1500 / scale; iter++) {
    std::string pattern = iter % 2 ? gen.tree() : multibyte_patterns[rng() % multibyte_patterns.size()];
    if (!Compiled(pattern).re) continue;
    std::string subject = random_text(rng, utf8, 12);
    expect_automaton_agrees(pattern, subject);
    expect_word_length_agrees(pattern, subject);
    if (HasFatalFailure()) break;
  }
  setlocale(LC_ALL, saved.c_str());
}

}  // namespace
