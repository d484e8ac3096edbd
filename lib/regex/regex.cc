// The public face of the engine: compile, search with registers, the
// word steps of the word reader and the error texts.  Each search picks the
// engine that fits the pattern: the state-set simulation (linear time) for
// every pattern without back-references, the backtracker for the rest.
#include "regex/regex.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "regex/regex_internal.h"

using namespace regex_internal;

namespace {

// Turns pattern bytes into a Regex and answers searches and word steps from it. Compiling fills
// the Compiled half once; later calls read that half and work in the Scratch half, where the
// automaton grows from one call to the next. So even a search modifies its Regex, and two calls
// must not run on the same one at once. Running out of memory during matching is caught and
// reported through the return value or a dead word.
const char* const kErrorTexts[] = {
    "Success",
    "No match",
    "Invalid regular expression",
    "Invalid collation character",
    "Invalid character class name",
    "Trailing backslash",
    "Invalid back reference",
    "Unmatched [, [^, [:, [., or [=",
    "Unmatched ( or \\(",
    "Unmatched \\{",
    "Invalid content of \\{\\}",
    "Invalid range end",
    "Memory exhausted",
    "Invalid preceding regular expression",
    "Premature end of regular expression",
    "Regular expression too big",
    "Unmatched ) or \\)",
};

// Makes room for count entries; false when memory ran out.
bool size_registers(RegexRegisters* regs, int count) {
  // The count is stored last: if empty registers get start but not end, count stays 0, so the next
  // search tries again instead of returning early here.
  if (regs->count == count && regs->start) return true;
  int* s = static_cast<int*>(realloc(regs->start, sizeof(int) * static_cast<size_t>(count)));
  if (!s) return false;
  regs->start = s;
  int* e = static_cast<int*>(realloc(regs->end, sizeof(int) * static_cast<size_t>(count)));
  if (!e) return false;
  regs->end = e;
  regs->count = count;
  return true;
}

}  // namespace

Regex* regex_compile(const char* pattern, size_t len, bool first_byte_map, const char** error) {
  // The parser takes an int length; this bound keeps the cast below lossless.
  if (len > static_cast<size_t>(INT_MAX / 4)) {
    *error = kErrorTexts[RE_ESIZE];
    return nullptr;
  }
  Regex* re = new (std::nothrow) Regex;
  if (!re) {
    *error = kErrorTexts[RE_ESPACE];
    return nullptr;
  }
  int code;
  try {
    // MB_CUR_MAX follows the current locale, so the encoding is fixed here; a later setlocale does
    // not change a compiled pattern.
    re->re.multibyte = MB_CUR_MAX > 1;
    re->re.want_map = first_byte_map;
    code = parse_pattern(pattern, static_cast<int>(len), &re->re);
    if (code == RE_OK) code = compile_programs(&re->re);
  } catch (const std::bad_alloc&) {
    code = RE_ESPACE;
  }
  if (code != RE_OK) {
    delete re;
    *error = kErrorTexts[code];
    return nullptr;
  }
  return re;
}

int regex_search(Regex* re, const char* subject, int len, int start, int range,
                 RegexRegisters* regs) {
  // start == len is allowed, since an empty match can begin at the end of the subject.
  if (start < 0 || start > len || len < 0) return -1;
  if (range < 0) range = 0;
  const Compiled& c = re->re;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(subject);
  // Slot 0 is the whole match, then one slot per group, then a spare that stays -1: with 3 groups,
  // count is 5 and slot 4 is the spare.
  int count = c.groups + 2;
  try {
    if (regs && !size_registers(regs, count)) return -2;
    if (c.has_backref) {
      int at = backtrack_search(c, re->scratch, s, len, start, range, regs != nullptr,
                                regs ? regs->start : nullptr, regs ? regs->end : nullptr);
      if (at >= 0 && regs) regs->start[count - 1] = regs->end[count - 1] = -1;
      return at;
    }
    // Starting from kDfaGiveUp sends the search to the simulation both when the automaton was not
    // tried and when it gave up. An end of -1 is a settled "no match" and skips it.
    int end = kDfaGiveUp;
    // An anchored search (the word reader's, for one) needs no search for
    // where the match begins: the automaton gives its end.
    if (range == 0 && dfa_usable(c, re->scratch))
      end = dfa_anchored(c, re->scratch, s, len, start, regs != nullptr);
    int at = end >= 0 ? start : -1;
    if (end == kDfaGiveUp) at = nfa_search(c, re->scratch, s, len, start, range, regs != nullptr, &end);
    if (at < 0 || !regs) return at;
    for (int i = 0; i < count; i++) regs->start[i] = regs->end[i] = -1;
    regs->start[0] = at;
    regs->end[0] = end;
    // Needs the final bounds: passing regs asked for the longest match, so end is already the
    // longest end at this start.
    if (c.groups > 0) fill_groups(c, re->scratch, s, len, at, end, regs->start, regs->end);
    return at;
  } catch (const std::bad_alloc&) {
    return -2;
  }
}

// The arrays come from realloc, hence free. The RegexRegisters object stays the caller's and is
// left empty, ready for another search.
void regex_free(Regex* re, RegexRegisters* regs) {
  delete re;
  if (regs) {
    free(regs->start);
    free(regs->end);
    regs->start = regs->end = nullptr;
    regs->count = 0;
  }
}

int regex_group_count(const Regex* re) { return re->re.groups; }

const bool* regex_first_byte_map(const Regex* re) {
  // Points into the Regex, so it is valid only until regex_free.
  return re->re.want_map ? re->re.first_bytes : nullptr;
}

void regex_word_begin(Regex* re, RegexWord* w) {
  w->dead = false;
  w->done = 0;
  w->state = -1;
  try {
    if (!re->re.has_backref && dfa_usable(re->re, re->scratch)) {
      w->state = dfa_start(re->re, re->scratch.dfa);
      w->epoch = re->scratch.dfa.epoch;
    } else {
      // The simulation starts with one thread at the program's entry, with no bytes consumed.
      w->threads.assign(1, re->re.forward.entry);
    }
  } catch (const std::bad_alloc&) {
    w->dead = true;
  }
}

bool regex_word_step(Regex* re, RegexWord* w, const char* text, int len) {
  if (w->dead) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  Scratch& sc = re->scratch;
  // The common step, in line: a transition already known, in the table
  // the word's state belongs to.
  if (w->state >= 0 && w->epoch == sc.dfa.epoch) {
    // Only the newest byte is looked up, as the state stands for all earlier ones: state 3 and 'a'
    // (97) read entry 3 * 256 + 97 = 865.
    int to = sc.dfa.next[static_cast<size_t>(w->state) * 256 + s[len - 1]];
    if (to >= 0) {
      w->state = to;
      return sc.dfa.accepting[to] != 0;
    }
    // Other negative codes settle nothing and fall through to the full step.
    if (to == kDfaDead) {
      w->dead = true;
      return false;
    }
  }
  try {
    if (re->re.has_backref) {
      // Back-references are matched against the whole text again.
      sc.group_starts.resize(static_cast<size_t>(re->re.groups) + 1);
      sc.group_ends.resize(static_cast<size_t>(re->re.groups) + 1);
      int at = backtrack_search(re->re, sc, s, len, 0, 0, true, sc.group_starts.data(),
                                sc.group_ends.data());
      // A match of just a prefix is not enough: if "ab" matches but the word is "abc", the end is
      // 2, not 3. The word is not marked dead, as more bytes may still complete a match.
      return at == 0 && sc.group_ends[0] == len;
    }
    if (w->state >= 0) return dfa_word_step(re->re, sc, w, s, len);
    return nfa_word_step(re->re, sc, w, s, len);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

namespace {

// regex_word_length when the quick way does not settle it.
[[gnu::noinline]] int word_length_slow(Regex* re, const char* text, int n, bool* whole) {
  try {
    if (!dfa_usable(re->re, re->scratch)) return -1;
    int k = dfa_word_length(re->re, re->scratch, reinterpret_cast<const unsigned char*>(text), n,
                            whole);
    return k == kDfaGiveUp ? -1 : k;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

int regex_word_length(Regex* re, const char* text, int n, bool* whole) {
  // Tests for 1 directly because usable is -1 until decided; the slow path makes that decision.
  if (re->scratch.dfa.usable == 1) {
    int k = dfa_word_quick(re->scratch.dfa, reinterpret_cast<const unsigned char*>(text), n);
    // Every byte counted led to an accepting state, so the word matches whole. For "ab" before a
    // space known to stop it, k is 2.
    if (k >= 0) {
      *whole = true;
      return k;
    }
  }
  return word_length_slow(re, text, n, whole);
}

bool regex_may_take(const Regex* re, unsigned char c) {
  const Compiled& p = re->re;
  if (p.has_backref) return true;
  // Looks at each instruction without asking whether it can be reached, so true means "perhaps"
  // while false is certain.
  for (const Inst& in : p.forward.code) {
    switch (in.op) {
      case OP_CHAR:
        if (in.arg == c) return true;
        break;
      case OP_ANY:
        if (c != '\n') return true;
        break;
      case OP_CLASS:
        if (p.classes[in.arg].bytes[c]) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

const char* regex_error_text(int code) {
  // The table has one text per ErrorCode value, in the same order; codes outside it get the
  // general bad-pattern text.
  if (code < 0 || code > 16) return kErrorTexts[RE_BADPAT];
  return kErrorTexts[code];
}
