// Anchored tests through a lazily built deterministic automaton.  Reading a
// word under a word expression asks, once per byte, whether the word so far
// matches whole, and then for the longest match of the finished word; the
// state-set simulation pays a closure over the program for every byte of
// that, the automaton one table load once a transition has been seen.
// States are made on first use and the table is dropped and begun again
// when it holds kMaxStates, so memory stays bounded whatever the pattern
// and the text; a pattern whose automaton would be huge still costs no
// more per byte than the simulation, plus the rebuilding.
#include <algorithm>
#include <cstring>

#include <new>

#include "regex/regex_internal.h"

namespace regex_internal {
namespace {

constexpr int kMaxStates = 512;
constexpr int kSlots = 2 * kMaxStates;  // a power of two
constexpr int kUnknown = -1;            // transition not computed yet
constexpr int kDead = kDfaDead;
constexpr int kHandOver = -3;           // the byte begins a multi-byte character

unsigned hash_set(const int* p, int n) {
  unsigned h = 2166136261u;
  for (int i = 0; i < n; i++) h = (h ^ static_cast<unsigned>(p[i])) * 16777619u;
  return h;
}

void flush(Dfa& d) {
  d.epoch++;
  d.states = 0;
  d.next.clear();
  d.sets.clear();
  d.set_at.assign(1, 0);
  d.accepting.clear();
  d.word_next.clear();
  d.slots.assign(kSlots, 0);
}

// Adds the instructions reachable from pc without consuming anything to
// d.work (only those a thread waits at).
void closure_into(const Compiled& re, Dfa& d, int pc0) {
  const std::vector<Inst>& code = re.forward.code;
  int depth = 0;
  d.stack[depth++] = pc0;
  while (depth > 0) {
    int pc = d.stack[--depth];
    if (d.mark[pc] == d.gen) continue;
    d.mark[pc] = d.gen;
    const Inst& in = code[pc];
    switch (in.op) {
      case OP_SPLIT:
        d.stack[depth++] = in.y;
        d.stack[depth++] = in.x;
        break;
      case OP_JMP: d.stack[depth++] = in.x; break;
      case OP_SAVE:
      case OP_MARK:
      case OP_CHECK: d.stack[depth++] = pc + 1; break;
      case OP_CHAR:
      case OP_ANY:
      case OP_CLASS:
      case OP_MATCH: d.work.push_back(pc); break;
      default: break;  // not in a usable pattern
    }
  }
}

void begin_closure(Dfa& d) {
  d.work.clear();
  if (++d.gen == 0) {  // the stamps wrapped: clear them
    std::fill(d.mark.begin(), d.mark.end(), 0u);
    d.gen = 1;
  }
}

// The state for the set in d.work, made when new.  Returns -1 when the
// table is full (the caller flushes and asks again).
int intern(const Compiled& re, Dfa& d) {
  std::sort(d.work.begin(), d.work.end());
  const int* p = d.work.data();
  int n = static_cast<int>(d.work.size());
  unsigned slot = hash_set(p, n) & (kSlots - 1);
  for (;; slot = (slot + 1) & (kSlots - 1)) {
    int id = d.slots[slot] - 1;
    if (id < 0) break;
    int at = d.set_at[id];
    if (d.set_at[id + 1] - at == n && std::equal(p, p + n, d.sets.begin() + at)) return id;
  }
  if (d.states == kMaxStates) return -1;
  int id = d.states;
  bool accepts = false;
  for (int pc : d.work) accepts = accepts || re.forward.code[pc].op == OP_MATCH;
  // The state is entered only once its rows exist: an allocation that fails
  // here leaves the table as it was, for the searches after this one.
  size_t sets_size = d.sets.size();
  size_t rows = static_cast<size_t>(id) * 256;
  try {
    d.sets.insert(d.sets.end(), p, p + n);
    d.set_at.push_back(static_cast<int>(d.sets.size()));
    d.accepting.push_back(accepts);
    d.next.resize(rows + 256, kUnknown);
    d.word_next.resize(rows + 256, kWordUnknown);
  } catch (const std::bad_alloc&) {
    d.sets.resize(sets_size);
    d.set_at.resize(static_cast<size_t>(id) + 1);
    d.accepting.resize(static_cast<size_t>(id));
    d.next.resize(rows);
    d.word_next.resize(rows);
    throw;
  }
  d.states++;
  d.slots[slot] = id + 1;
  if (re.multibyte)  // bytes that begin multi-byte characters
    std::fill(d.next.end() - 128, d.next.end(), kHandOver);
  return id;
}

int start_state(const Compiled& re, Dfa& d) {
  if (d.states > 0) return 0;  // the start state is always made first
  begin_closure(d);
  closure_into(re, d, re.forward.entry);
  return intern(re, d);
}

inline bool consumes_byte(const Compiled& re, const Inst& in, unsigned char b) {
  switch (in.op) {
    case OP_CHAR: return static_cast<uint32_t>(in.arg) == b;
    case OP_ANY: return b != '\n';
    case OP_CLASS: return re.classes[in.arg].bytes[b];
    default: return false;
  }
}

// Computes and caches the transition from state on byte b.
int transition(const Compiled& re, Dfa& d, int state, unsigned char b) {
  begin_closure(d);
  for (int i = d.set_at[state]; i < d.set_at[state + 1]; i++) {
    int pc = d.sets[i];
    if (consumes_byte(re, re.forward.code[pc], b)) closure_into(re, d, pc + 1);
  }
  if (d.work.empty()) {
    d.next[static_cast<size_t>(state) * 256 + b] = kDead;
    return kDead;
  }
  int to = intern(re, d);
  if (to < 0) {
    // Full: begin again from the start state and the set reached here.
    d.copy = d.work;
    flush(d);
    start_state(re, d);
    d.work = d.copy;
    to = intern(re, d);
    return to;  // the source state is gone, so nothing is cached this time
  }
  d.next[static_cast<size_t>(state) * 256 + b] = to;
  return to;
}

inline int step(const Compiled& re, Dfa& d, int state, unsigned char b) {
  int to = d.next[static_cast<size_t>(state) * 256 + b];
  return to != kUnknown ? to : transition(re, d, state, b);
}

}  // namespace

bool dfa_decide(const Compiled& re, Scratch& sc) {
  Dfa& d = sc.dfa;
  d.usable = 0;
  if (re.has_backref) return false;
  for (const Inst& in : re.forward.code)
    if (in.op == OP_ASSERT || in.op == OP_BACKREF) return false;
  size_t n = re.forward.code.size();
  d.mark.assign(n, 0u);
  d.gen = 0;
  // Each instruction is pushed at most once per visit of the two that can
  // lead to it.
  d.stack.assign(2 * n + 2, 0);
  flush(d);
  d.usable = 1;
  return true;
}

int dfa_start(const Compiled& re, Dfa& d) { return start_state(re, d); }

bool dfa_word_step(const Compiled& re, Scratch& sc, RegexWord* w, const unsigned char* s,
                   int len) {
  Dfa& d = sc.dfa;
  int state = w->state;
  int from = len - 1;
  if (w->epoch != d.epoch) {
    // The table was begun again since the last step: the word's state is
    // found anew from its text.
    state = start_state(re, d);
    from = 0;
  }
  for (int i = from; i < len; i++) {
    int to = step(re, d, state, s[i]);
    if (to == kHandOver) {
      // The state-set simulation goes on from here.
      w->state = -1;
      w->done = i;
      w->threads.assign(d.sets.begin() + d.set_at[state], d.sets.begin() + d.set_at[state + 1]);
      return nfa_word_step(re, sc, w, s, len);
    }
    if (to == kDead) {
      w->dead = true;
      return false;
    }
    state = to;
  }
  w->state = state;
  w->epoch = d.epoch;
  return d.accepting[state] != 0;
}

int dfa_word_length(const Compiled& re, Scratch& sc, const unsigned char* s, int n,
                    bool* whole) {
  // A word that takes every byte may take more after them; so may one whose
  // first byte is the last at hand.
  if (n < 2) return kDfaGiveUp;
  Dfa& d = sc.dfa;
  int start = start_state(re, d);
  unsigned epoch = d.epoch;
  int state = step(re, d, start, s[0]);
  if (state == kHandOver) return kDfaGiveUp;
  if (state == kDead) {
    *whole = false;
    return 1;
  }
  const bool first_accepts = d.accepting[state] != 0;
  // Only a way into an accepting state means the same for the first byte
  // as for later ones.
  if (first_accepts && d.epoch == epoch && s[0] != 0)
    d.word_next[static_cast<size_t>(start) * 256 + s[0]] = static_cast<uint32_t>(state) * 256;
  int k = 1;
  for (;;) {
    // The known way on, one load a byte.  It ends at s[n], a NUL, at the
    // latest.
    const uint32_t* word_next = d.word_next.data();
    uint32_t at = static_cast<uint32_t>(state) * 256;
    uint32_t x;
    for (; (x = word_next[size_t{at} + s[k]]) < kWordStops; k++) at = x;
    if (x == kWordStops) break;
    if (k == n) return kDfaGiveUp;
    state = static_cast<int>(at / 256);
    epoch = d.epoch;
    int to = step(re, d, state, s[k]);
    if (to == kHandOver) return kDfaGiveUp;
    bool goes_on = to != kDead && d.accepting[to];
    // A state number is good until the table is rebuilt, and step hands
    // back one of the table it leaves.
    if (d.epoch == epoch && s[k] != 0)
      d.word_next[at + s[k]] = goes_on ? static_cast<uint32_t>(to) * 256 : kWordStops;
    if (!goes_on) break;
    state = to;
    k++;
  }
  // A longer word matches whole by the way it was made.
  *whole = first_accepts || k > 1;
  return k;
}

int dfa_anchored(const Compiled& re, Scratch& sc, const unsigned char* s, int len, int start,
                 bool longest) {
  Dfa& d = sc.dfa;
  int state = start_state(re, d);
  int end = d.accepting[state] ? start : -1;
  for (int p = start; p < len && (longest || end < 0); p++) {
    int to = step(re, d, state, s[p]);
    if (to == kDead) break;
    if (to == kHandOver) return kDfaGiveUp;
    state = to;
    if (d.accepting[state]) end = p + 1;
  }
  return end;
}

}  // namespace regex_internal
