// The regular-expression engine: the first byte gives the pattern's length,
// then come the pattern and the subject.  Every search result must be
// consistent: a match inside the searched range, registers inside the
// subject and ordered.  Small cases are also checked against the slow
// reference matcher of the unit tests: the same patterns refused, the same
// match, and the same groups where no back-reference leaves a choice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "regex/regex.h"
#include "../unit/regex_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t plen = data[0];
  if (plen > size - 1) plen = size - 1;
  const char* pattern = reinterpret_cast<const char*>(data + 1);
  const char* subject = pattern + plen;
  int slen = static_cast<int>(size - 1 - plen);
  const char* error = nullptr;
  Regex* re = regex_compile(pattern, plen, (data[0] & 1) != 0, &error);
  if (!re) {
    if (!error) abort();
    std::string ptext(pattern, plen);
    if (plen <= 12 && ptext.find('[') == std::string::npos) {
      // Where two faults meet the two may name different ones; a valid
      // pattern must never be refused.  (Bracket lists are left out: which
      // range ends are valid there is the engine's to decide.)
      regex_reference::Pattern ref = regex_reference::Parser(ptext).parse();
      if (ref.error.empty()) abort();
    }
    return 0;
  }
  RegexRegisters regs;
  // The reference knows no equivalence classes or collating symbols.
  std::string ptext(pattern, plen);
  bool modelled = ptext.find("[=") == std::string::npos &&
                  ptext.find("[.") == std::string::npos;
  bool small = modelled && plen <= 12 && slen <= 8;
  regex_reference::Pattern ref;
  if (small) {
    ref = regex_reference::Parser(std::string(pattern, plen)).parse();
    if (!ref.error.empty()) abort();  // the engine compiled what the reference refuses
  }
  for (int start = 0; start <= slen; start += 1 + slen / 4) {
    int at = regex_search(re, subject, slen, start, slen - start, &regs);
    if (at == -2) continue;
    if (at == -1) continue;
    if (at < start || at > slen) abort();
    if (regs.count != regex_group_count(re) + 2) abort();
    if (regs.start[0] != at || regs.end[0] < at || regs.end[0] > slen) abort();
    for (int g = 1; g < regs.count; g++) {
      if (regs.start[g] == -1) {
        if (regs.end[g] != -1) abort();
        continue;
      }
      if (regs.start[g] < 0 || regs.start[g] > regs.end[g] || regs.end[g] > slen) abort();
    }
    int again = regex_search(re, subject, slen, start, slen - start, nullptr);
    if (again != at) abort();  // registers must not change where the match starts
  }
  if (small) {
    std::string text(subject, static_cast<size_t>(slen));
    for (int start = 0; start <= slen; start++) {
      regex_reference::Matcher m(ref, text);
      std::vector<int> caps;
      int expect = m.search(start, slen - start, &caps);
      if (m.too_big()) continue;
      int at = regex_search(re, subject, slen, start, slen - start, &regs);
      if (at == -2) continue;
      if (at != expect) abort();
      if (at < 0) continue;
      if (regs.end[0] != caps[1]) abort();
      if (ref.has_backref) continue;
      for (int g = 1; g <= ref.groups; g++)
        if (regs.start[g] != caps[2 * g] || regs.end[g] != caps[2 * g + 1]) abort();
    }
  }
  // Word steps over the subject must agree with anchored searches.
  RegexWord word;
  regex_word_begin(re, &word);
  for (int k = 1; k <= slen && k <= 64; k++) {
    bool accepting = regex_word_step(re, &word, subject, k);
    int at = regex_search(re, subject, k, 0, 0, &regs);
    if (at == -2) break;
    if (accepting != (at == 0 && regs.end[0] == k)) abort();
  }
  regex_free(re, &regs);
  return 0;
}
