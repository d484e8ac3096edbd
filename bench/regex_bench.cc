// Engine-level benchmarks of the regular-expression engine: the searches
// that patsubst, regexp and the word reader make, without the rest of the
// program around them.
#include <benchmark/benchmark.h>

#include <string>

#include "regex/regex.h"

namespace {

Regex* compile(const std::string& pattern) {
  const char* error = nullptr;
  return regex_compile(pattern.data(), pattern.size(), false, &error);
}

// patsubst's loop: search, then go on from the end of the match.
void BM_SearchEveryMatch(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<size_t>(state.range(0))) text += "alpha 12 beta 3456 gamma 7\n";
  Regex* re = compile("[0-9]+");
  RegexRegisters regs;
  for (auto _ : state) {
    int n = static_cast<int>(text.size()), offset = 0, matches = 0;
    while (offset <= n) {
      int at = regex_search(re, text.data(), n, offset, n - offset, &regs);
      if (at < 0) break;
      matches++;
      offset = regs.end[0] > at ? regs.end[0] : at + 1;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  regex_free(re, &regs);
}
BENCHMARK(BM_SearchEveryMatch)->Arg(1 << 20)->Arg(10 << 20);

// Nested repetitions that make a backtracking engine exponential.
void BM_NoMatchPathological(benchmark::State& state) {
  std::string text(static_cast<size_t>(state.range(0)), 'a');
  Regex* re = compile("\\(a*\\)*b");
  for (auto _ : state)
    benchmark::DoNotOptimize(regex_search(re, text.data(), static_cast<int>(text.size()), 0,
                                          static_cast<int>(text.size()), nullptr));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  regex_free(re, nullptr);
}
BENCHMARK(BM_NoMatchPathological)->Arg(30000)->Arg(300000);

// Group placement over one long match.
void BM_GroupsOfLongMatch(benchmark::State& state) {
  std::string text = std::string(static_cast<size_t>(state.range(0)), 'a') + "b";
  Regex* re = compile("\\(a*\\)\\(a*\\)\\(b\\|c\\)");
  RegexRegisters regs;
  for (auto _ : state)
    benchmark::DoNotOptimize(regex_search(re, text.data(), static_cast<int>(text.size()), 0,
                                          static_cast<int>(text.size()), &regs));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  regex_free(re, &regs);
}
BENCHMARK(BM_GroupsOfLongMatch)->Arg(1 << 16)->Arg(1 << 20);

// The word reader: one word step per added byte.
void BM_WholeWordGrowing(benchmark::State& state) {
  std::string word(static_cast<size_t>(state.range(0)), 'q');
  Regex* re = compile("[a-z_][a-z_0-9]*");
  RegexWord w;
  for (auto _ : state) {
    bool all = true;
    regex_word_begin(re, &w);
    for (int n = 1; n <= static_cast<int>(word.size()); n++)
      all = regex_word_step(re, &w, word.data(), n) && all;
    benchmark::DoNotOptimize(all);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  regex_free(re, nullptr);
}
BENCHMARK(BM_WholeWordGrowing)->Arg(1 << 16)->Arg(1 << 20);

// The engine's bulk copy under a word expression: the length of every word
// of a prose text, read from the bytes at hand.
void BM_WordLengthsOfProse(benchmark::State& state) {
  const char* const words[] = {"alpha", "beta", "gamma", "lorem", "ipsum", "tq", "the", "of"};
  std::string text;
  for (unsigned i = 0; text.size() < static_cast<size_t>(state.range(0)); i = i * 7 + 3)
    text += std::string(words[i % 8]) + (i % 13 == 0 ? ".\n" : " ");
  Regex* re = compile("[_a-zA-Z0-9]+");
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    int words_read = 0;
    while (p < end) {
      bool whole;
      int n = regex_word_length(re, p, static_cast<int>(end - p), &whole);
      if (n < 0) break;  // the last word, which may go on
      words_read++;
      p += n;
      while (p < end && (*p == ' ' || *p == '.' || *p == '\n')) p++;
    }
    benchmark::DoNotOptimize(words_read);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  regex_free(re, nullptr);
}
BENCHMARK(BM_WordLengthsOfProse)->Arg(1 << 20);

}  // namespace
