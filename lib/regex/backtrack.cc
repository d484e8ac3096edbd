// The engine for patterns with back-references, which no state-set
// simulation can run: a backtracker over the forward program with an
// explicit stack of choice points and undo records.  It explores every path
// from a start position to find the longest match, within a fixed work
// budget; when the budget runs out the search reports failure instead of
// running for ever.  Paths that reach a choice point in a state seen
// before (same position, same instruction, same text in the referenced
// groups, same loops without progress) are cut, since they can find nothing new; this
// tames the blow-up of nested repetitions.
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "regex/regex_internal.h"

namespace regex_internal {
namespace {

constexpr long kStepBudget = 1L << 23;
constexpr size_t kStackLimit = 1u << 22;

enum EntryKind : unsigned char { CHOICE, UNDO_CAP, UNDO_MARK };
struct Entry {
  EntryKind kind;
  int a, b;  // pc and position, or slot and old value
};

enum RunResult { FOUND, NOT_FOUND, ABORTED };

struct Backtracker {
  Backtracker(const Compiled& r, const unsigned char* subject, int n, bool want_longest)
      : re(r), s(subject), len(n), longest(want_longest) {}

  const Compiled& re;
  const unsigned char* s;
  int len;
  bool longest;
  long budget = kStepBudget;
  std::vector<int> caps, marks, best;
  std::vector<Entry> stack;
  std::vector<int> referenced;  // groups named by a back-reference
  std::unordered_set<uint64_t> seen;

  void find_referenced() {
    std::vector<bool> used(re.groups + 1, false);
    for (const Inst& in : re.forward.code)
      if (in.op == OP_BACKREF) used[in.arg] = true;
    for (int g = 1; g <= re.groups; g++)
      if (used[g]) referenced.push_back(g);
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
    return !seen.insert(h).second;
  }

  RunResult run(int start) {
    const std::vector<Inst>& code = re.forward.code;
    caps.assign(2 * (re.groups + 1), -1);
    marks.assign(re.loops, -1);
    stack.clear();
    seen.clear();
    stack.push_back(Entry{CHOICE, re.forward.entry, start});
    int best_end = -1;
    while (!stack.empty()) {
      Entry e = stack.back();
      stack.pop_back();
      if (e.kind == UNDO_CAP) {
        caps[e.a] = e.b;
        continue;
      }
      if (e.kind == UNDO_MARK) {
        marks[e.a] = e.b;
        continue;
      }
      int pc = e.a, pos = e.b;
      for (;;) {
        if (--budget < 0 || stack.size() > kStackLimit) return ABORTED;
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
            Unit u = decode_unit(re.multibyte, s, len, pos);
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
            stack.push_back(Entry{CHOICE, in.y, pos});
            pc = in.x;
            break;
          case OP_JMP: pc = in.x; break;
          case OP_SAVE:
            stack.push_back(Entry{UNDO_CAP, in.arg, caps[in.arg]});
            caps[in.arg] = pos;
            pc++;
            break;
          case OP_MARK:
            stack.push_back(Entry{UNDO_MARK, in.arg, marks[in.arg]});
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
  bt.find_referenced();
  long last = static_cast<long>(start) + range;
  if (last > len) last = len;
  for (int st = start; st <= last;) {
    // The state-set engine, reading each back-reference as any text, finds
    // the next start where a match is possible at all; only there is it
    // worth backtracking.
    int candidate = nfa_search(re, sc, s, len, st, static_cast<int>(last - st), false, nullptr);
    if (candidate < 0) return -1;
    st = candidate;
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
  }
  return -1;
}

}  // namespace regex_internal
