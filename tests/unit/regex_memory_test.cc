// Regular expressions when the allocator fails: every allocation of a
// compile, a search or the reading of a word is failed in turn.  The library
// must answer "Memory exhausted" or give up on the search (never throw or
// crash), and a compiled pattern must still answer correctly afterwards.
//
// operator new is replaced for the whole test program; it behaves as the
// library's own until a test arms it.
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "regex/regex.h"

namespace {

long fail_at = 0;   // the allocation to fail, counting down; 0: none
bool failed = false;

bool should_fail() {
  if (fail_at <= 0 || --fail_at > 0) return false;
  failed = true;
  return true;
}

void* allocate(std::size_t n) {
  void* p = should_fail() ? nullptr : std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* allocate_nothrow(std::size_t n) noexcept {
  return should_fail() ? nullptr : std::malloc(n ? n : 1);
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Runs op with its nth allocation failing; false when op made fewer than n.
template <typename Op>
bool with_failure(long n, Op op) {
  fail_at = n;
  failed = false;
  op();
  bool hit = failed;
  fail_at = 0;
  return hit;
}

struct Case {
  const char* pattern;
  const char* subject;
  int at;        // where the match begins, -1 for none
  int end;       // and ends
  int word_len;  // the longest prefix of subject the pattern matches whole, 0 for none
};

const Case kCases[] = {
    {"a\\(b*\\)c", "xxabbbc", 2, 7, 0},
    {"\\(ab\\|cd\\)*e", "abcdabe", 0, 7, 7},
    {"\\(a*\\)b\\1", "aabaa", 0, 5, 5},
    {"[a-z]+x", "..zzx", 2, 5, 0},
    {"[ab]*a[ab][ab][ab][ab][ab][ab]", "abababababab", 0, 11, 11},
};

int longest_whole(Regex* re, const std::string& s) {
  RegexWord w;
  regex_word_begin(re, &w);
  int best = 0;
  for (int n = 1; n <= static_cast<int>(s.size()); n++)
    if (regex_word_step(re, &w, s.data(), n)) best = n;
  return best;
}

TEST(RegexMemory, CompileFailsCleanly) {
  for (const Case& c : kCases) {
    for (long n = 1;; n++) {
      Regex* re = nullptr;
      const char* error = nullptr;
      std::string pattern = c.pattern;
      bool hit = with_failure(n, [&] { re = regex_compile(pattern.data(), pattern.size(), true, &error); });
      if (!hit) {
        ASSERT_NE(re, nullptr) << c.pattern;
        regex_free(re, nullptr);
        break;
      }
      // A failure the library could absorb leaves a working pattern.
      if (re) {
        EXPECT_EQ(regex_search(re, c.subject, static_cast<int>(strlen(c.subject)), 0,
                               static_cast<int>(strlen(c.subject)), nullptr),
                  c.at) << c.pattern << ", allocation " << n;
        regex_free(re, nullptr);
      } else {
        EXPECT_STREQ(error, "Memory exhausted") << c.pattern << ", allocation " << n;
      }
    }
  }
}

TEST(RegexMemory, SearchesAndWordsGiveUpAndTheNextOneAnswers) {
  for (const Case& c : kCases) {
    const char* error = nullptr;
    Regex* re = regex_compile(c.pattern, strlen(c.pattern), true, &error);
    ASSERT_NE(re, nullptr) << error;
    std::string s = c.subject;
    int len = static_cast<int>(s.size());
    RegexRegisters regs;
    for (long n = 1;; n++) {
      // A fresh pattern each round: a warm one would allocate nothing.
      regex_free(re, &regs);
      re = regex_compile(c.pattern, strlen(c.pattern), true, &error);
      int at = 0;
      if (!with_failure(n, [&] { at = regex_search(re, s.data(), len, 0, len, &regs); })) {
        // No allocation left to fail: the search ran clean.
        EXPECT_EQ(at, c.at) << c.pattern;
        break;
      }
      EXPECT_TRUE(at == -2 || at == c.at) << c.pattern << ", allocation " << n << ": " << at;
      ASSERT_EQ(regex_search(re, s.data(), len, 0, len, &regs), c.at) << c.pattern << ", after allocation " << n << " failed";
      if (c.at >= 0) {
        EXPECT_EQ(regs.end[0], c.end) << c.pattern;
      }
    }
    for (long n = 1;; n++) {
      regex_free(re, nullptr);
      re = regex_compile(c.pattern, strlen(c.pattern), true, &error);
      int best = -1;
      if (!with_failure(n, [&] { best = longest_whole(re, s); })) {
        EXPECT_EQ(best, c.word_len) << c.pattern;
        break;
      }
      // The next word is read right.  (What the later steps of the word whose
      // step failed answer is not checked: they may skip the failed byte.)
      EXPECT_EQ(longest_whole(re, s), c.word_len) << c.pattern << ", allocation " << n;
    }
    regex_free(re, &regs);
  }
}

}  // namespace
