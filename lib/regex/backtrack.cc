// The engine for patterns with back-references, which no state-set
// simulation can run: a backtracker over the forward program with an
// explicit stack of choice points and undo records.  It explores every path
// from a start position to find the longest match, within a work budget
// that grows with the subject; when the budget runs out the search reports
// failure instead of running for ever.  Paths that reach a choice point in
// a state seen before (same position, same instruction, same text in the
// referenced groups, same loops without progress) are cut, since they can
// find nothing new; this tames the blow-up of nested repetitions.
#include <cstdint>
#include <cstring>
#include <vector>

#include "regex/regex_internal.h"

namespace regex_internal {
namespace {

// The work allowed for one search grows with the square of the subject,
// since trying every start of a subject can take that much when a match is
// possible from each of them (a group repeated up to the end, say) but
// found only near the end; the ceiling keeps a pathological pattern's
// failure to a few seconds.
constexpr long kMinSteps = 1L << 23;
constexpr long kMaxSteps = 1L << 31;
long step_budget(int len) {
  long quadratic = 3L * len * len;
  return quadratic < kMinSteps ? kMinSteps : quadratic > kMaxSteps ? kMaxSteps : quadratic;
}
constexpr size_t kStackLimit = 1u << 22;
constexpr size_t kStateLimit = 1u << 22;

enum EntryKind : uint32_t { CHOICE, UNDO_CAP, UNDO_MARK };
// Eight bytes: the stack is written and read at every step of a long walk,
// so its size is what the walk costs.
struct Entry {
  uint32_t head;  // kind in the low two bits, then the pc or slot
  int b;          // position, or the old value
  static Entry make(EntryKind kind, int a, int b) {
    return Entry{static_cast<uint32_t>(a) << 2 | kind, b};
  }
  EntryKind kind() const { return static_cast<EntryKind>(head & 3); }
  int a() const { return static_cast<int>(head >> 2); }
};

enum RunResult { FOUND, NOT_FOUND, ABORTED };

// The states met in one run, as 64-bit hashes in an open-addressed table
// (0 marks a free slot) kept at most half full; clearing it costs what was
// added, not its size.
class StateSet {
 public:
  void clear() {
    for (size_t i : added_) slots_[i] = 0;
    added_.clear();
  }
  size_t size() const { return added_.size(); }
  // True when h was there already; adds it otherwise.
  bool insert(uint64_t h) {
    if (h == 0) h = 1;
    if (2 * (added_.size() + 1) > slots_.size()) grow();
    size_t i = probe(h);
    if (slots_[i] == h) return true;
    slots_[i] = h;
    added_.push_back(i);
    return false;
  }

 private:
  // The slot holding h, or the free one where it belongs.
  size_t probe(uint64_t h) const {
    size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    while (slots_[i] != h && slots_[i] != 0) i = (i + 1) & mask;
    return i;
  }
  void grow() {
    std::vector<uint64_t> old(slots_.empty() ? 1024 : 2 * slots_.size(), 0);
    old.swap(slots_);
    for (size_t& at : added_) {
      uint64_t h = old[at];
      at = probe(h);
      slots_[at] = h;
    }
  }
  std::vector<uint64_t> slots_;
  std::vector<size_t> added_;  // the slots taken
};

struct Backtracker {
  Backtracker(const Compiled& r, const unsigned char* subject, int n, bool want_longest)
      : re(r), s(subject), len(n), longest(want_longest) {}

  const Compiled& re;
  const unsigned char* s;
  int len;
  bool longest;
  long budget = step_budget(len);
  std::vector<int> caps, marks, best;
  // The stack of choice points and undo records: entries [0, top).
  std::vector<Entry> stack;
  size_t top = 0;
  std::vector<int> referenced;  // groups named by a back-reference
  // Per group: whether its positions are kept.  Those of a group that no
  // back-reference names matter only to a caller that wants the registers.
  std::vector<unsigned char> track;
  StateSet seen;

  void push(EntryKind kind, int a, int b) {
    if (top == stack.size()) stack.resize(2 * top + 64);
    stack[top++] = Entry::make(kind, a, b);
  }

  void find_referenced(bool all_groups) {
    std::vector<bool> used(re.groups + 1, false);
    for (const Inst& in : re.forward.code)
      if (in.op == OP_BACKREF) used[in.arg] = true;
    for (int g = 1; g <= re.groups; g++)
      if (used[g]) referenced.push_back(g);
    track.assign(used.begin(), used.end());
    if (all_groups) track.assign(re.groups + 1, 1);
  }

  // True when this state was met before; records it otherwise.
  bool seen_before(int pc, int pos) {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    auto mix = [&h](uint64_t v) {
      h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
      h *= 0xff51afd7ed558ccdull;
    };
    mix(static_cast<uint64_t>(pc));
    mix(static_cast<uint64_t>(pos));
    for (int g : referenced) {
      mix(static_cast<uint64_t>(caps[2 * g] + 1));
      mix(static_cast<uint64_t>(caps[2 * g + 1] + 1));
    }
    // A loop mark matters only through the test "no progress since the
    // mark", and the position never falls below a mark.
    for (int m : marks) mix(m == pos ? 1 : 0);
    // The work of hashing, and of a table too big for the cache, counts
    // against the budget like the steps do.
    budget -= 6 + static_cast<long>(2 * referenced.size() + marks.size());
    return seen.insert(h);
  }

  RunResult run(int start) {
    const std::vector<Inst>& code = re.forward.code;
    caps.assign(2 * (re.groups + 1), -1);
    marks.assign(re.loops, -1);
    top = 0;
    seen.clear();
    push(CHOICE, re.forward.entry, start);
    int best_end = -1;
    while (top > 0) {
      Entry e = stack[--top];
      if (e.kind() == UNDO_CAP) {
        caps[e.a()] = e.b;
        continue;
      }
      if (e.kind() == UNDO_MARK) {
        marks[e.a()] = e.b;
        continue;
      }
      int pc = e.a(), pos = e.b;
      for (;;) {
        if (--budget < 0) return ABORTED;
        const Inst& in = code[pc];
        bool ok = true;
        switch (in.op) {
          case OP_CHAR:
          case OP_ANY:
          case OP_CLASS: {
            if (pos >= len) {
              ok = false;
              break;
            }
            Unit u = !re.multibyte || s[pos] < 0x80 ? Unit{s[pos], 1}
                                                     : decode_unit(true, s, len, pos);
            if (in.op == OP_CHAR) ok = static_cast<uint32_t>(in.arg) == u.value;
            else if (in.op == OP_ANY) ok = u.value != '\n';
            else ok = class_matches(re.classes[in.arg], re.multibyte, u);
            pos += u.len;
            pc++;
            break;
          }
          case OP_ASSERT:
            ok = assert_holds(re.multibyte, in.arg, s, len, pos);
            pc++;
            break;
          case OP_SPLIT:
            if (seen_before(pc, pos)) {
              ok = false;
              break;
            }
            // Between two choices the other pushes are bounded by the
            // program's length, so checking the sizes here suffices.
            if (top > kStackLimit || seen.size() > kStateLimit) return ABORTED;
            push(CHOICE, in.y, pos);
            pc = in.x;
            break;
          case OP_JMP: pc = in.x; break;
          case OP_SAVE:
            if (track[in.arg / 2]) {
              push(UNDO_CAP, in.arg, caps[in.arg]);
              caps[in.arg] = pos;
            }
            pc++;
            break;
          case OP_MARK:
            push(UNDO_MARK, in.arg, marks[in.arg]);
            marks[in.arg] = in.y ? -1 : pos;
            pc++;
            break;
          case OP_CHECK:
            ok = marks[in.arg] != pos;  // an iteration must consume something
            pc++;
            break;
          case OP_BACKREF: {
            int gs = caps[2 * in.arg], ge = caps[2 * in.arg + 1];
            if (gs < 0 || ge < 0) {
              ok = false;
              break;
            }
            int n = ge - gs;
            ok = pos + n <= len && memcmp(s + gs, s + pos, static_cast<size_t>(n)) == 0;
            budget -= n / 64;
            pos += n;
            pc++;
            break;
          }
          case OP_MATCH:
            if (pos > best_end) {
              best_end = pos;
              best = caps;
              best[0] = start;
              best[1] = pos;
            }
            if (!longest) return FOUND;
            ok = false;
            break;
        }
        if (!ok) break;
      }
    }
    return best_end >= 0 ? FOUND : NOT_FOUND;
  }
};

}  // namespace

int backtrack_search(const Compiled& re, Scratch& sc, const unsigned char* s, int len,
                     int start, int range, bool longest, int* starts, int* ends) {
  Backtracker bt(re, s, len, longest);
  bt.find_referenced(starts != nullptr);
  long last = static_cast<long>(start) + range;
  if (last > len) last = len;
  // The state-set engine, reading each back-reference as any text, finds
  // the next start where a match is possible at all; only there is it worth
  // backtracking.  Each such search may read up to the subject's end, so
  // once they have read as much as one leftward pass over the rest would,
  // that pass marks every possible start at once.
  std::vector<unsigned char> possible;
  long scanned_total = 0;
  for (int st = start; st <= last;) {
    if (possible.empty()) {
      int scanned = 0;
      int candidate =
          nfa_search(re, sc, s, len, st, static_cast<int>(last - st), false, nullptr, &scanned);
      if (candidate < 0) return -1;
      st = candidate;
      scanned_total += scanned;
    } else {
      while (st <= last && !possible[st - start]) st++;
      if (st > last) return -1;
    }
    RunResult r = bt.run(st);
    if (r == ABORTED) return -2;
    if (r == FOUND) {
      if (starts) {
        for (int g = 0; g <= re.groups; g++) {
          starts[g] = bt.best[2 * g];
          ends[g] = bt.best[2 * g + 1];
          if (starts[g] < 0 || ends[g] < 0) starts[g] = ends[g] = -1;
        }
      }
      return st;
    }
    if (st >= len) break;
    st += decode_unit(re.multibyte, s, len, st).len;
    if (possible.empty() && scanned_total > len - st && st <= last)
      nfa_possible_starts(re, sc, s, len, start, static_cast<int>(last), possible);
  }
  return -1;
}

}  // namespace regex_internal
