// The regular-expression engine: the first byte gives the pattern's length,
// then come the pattern and the subject.  Every search result must be
// consistent: a match inside the searched range, registers inside the
// subject and ordered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "regex/regex.h"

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
    return 0;
  }
  RegexRegisters regs;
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
  regex_matches_whole(re, subject, slen);
  regex_free(re, &regs);
  return 0;
}
