// The linear-time engine: a simulation of the program's state set, one step
// per character, each program position held at most once.  Unanchored
// search is a single left-to-right pass that starts a thread at every
// position and keeps, per position, the thread that started leftmost; so a
// search costs O(subject length x program size) whatever the pattern.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "regex/regex_internal.h"

namespace regex_internal {
namespace {

struct Subject {
  const unsigned char* s;
  int len;
  bool mb;
};

// Adds pc and everything reachable from it without consuming a character
// at position pos.  True when MATCH or the fragment exit fin was reached.
bool closure(const Compiled& re, const std::vector<Inst>& code, int fin, ThreadList& l,
             std::vector<int>& stack_store, int pc0, int st, const Subject& sub, int pos) {
  if (pc0 != fin && code[pc0].op <= OP_CLASS) {
    // The common case: the next instruction consumes a character.
    if (!l.has(pc0)) l.add(pc0, st);
    return false;
  }
  // Each instruction enters the list once and pushes at most two others,
  // so the stack never holds more than twice the program's size.
  int* stack = stack_store.data();
  int depth = 0;
  bool reached = false;
  stack[depth++] = pc0;
  while (depth > 0) {
    int pc = stack[--depth];
    if (pc == fin) {
      reached = true;
      continue;
    }
    if (l.has(pc)) continue;
    l.add(pc, st);
    const Inst& in = code[pc];
    switch (in.op) {
      case OP_SPLIT:
        stack[depth++] = in.y;
        stack[depth++] = in.x;
        break;
      case OP_JMP: stack[depth++] = in.x; break;
      case OP_ASSERT:
        if (assert_holds(re.multibyte, in.arg, sub.s, sub.len, pos)) stack[depth++] = pc + 1;
        break;
      case OP_SAVE:
      case OP_MARK:
      case OP_CHECK: stack[depth++] = pc + 1; break;
      case OP_BACKREF: stack[depth++] = pc + 1; break;  // also stays, see consumes
      case OP_MATCH: reached = true; break;
      default: break;
    }
  }
  return reached;
}

// Where a thread goes after consuming at pc: a back-reference, read as any
// text, loops on itself.
inline int after(const Inst& in, int pc) { return in.op == OP_BACKREF ? pc : pc + 1; }

inline bool consumes(const Compiled& re, const Inst& in, Unit u) {
  switch (in.op) {
    case OP_CHAR: return static_cast<uint32_t>(in.arg) == u.value;
    case OP_ANY: return u.value != '\n';
    case OP_CLASS:
      if (u.value < 0x80 || !re.multibyte) return re.classes[in.arg].bytes[u.value];
      return class_matches(re.classes[in.arg], true, u);
    case OP_BACKREF: return true;  // any text: one character, then again
    default: return false;
  }
}

inline Unit unit_at(bool multibyte, const unsigned char* s, int len, int pos) {
  if (!multibyte || s[pos] < 0x80) return Unit{s[pos], 1};
  return decode_unit(true, s, len, pos);
}

// Sized for the larger of the two programs, so that switching between them
// never reallocates.
void prepare(const Compiled& re, Scratch& sc) {
  int n = static_cast<int>(std::max(re.forward.code.size(), re.reverse.code.size()));
  // The stack is sized last, so a sizing cut short by a failed allocation
  // is done again by the next search instead of leaving short lists.
  if (sc.stack.size() != 2 * static_cast<size_t>(n) + 2) {
    sc.a.init(n);
    sc.b.init(n);
    sc.stack.assign(2 * static_cast<size_t>(n) + 2, 0);
  }
  sc.a.size = 0;
  sc.b.size = 0;
}

}  // namespace

int nfa_search(const Compiled& re, Scratch& sc, const unsigned char* s, int len, int start,
               int range, bool longest, int* end, int* scanned) {
  const std::vector<Inst>& code = re.forward.code;
  prepare(re, sc);
  Subject sub{s, len, re.multibyte};
  ThreadList* cl = &sc.a;
  ThreadList* nl = &sc.b;
  long last_l = static_cast<long>(start) + range;
  int last = last_l > len ? len : static_cast<int>(last_l);
  int best_s = -1, best_e = -1;
  auto record = [&](int st, int e) {
    if (best_s < 0 || st < best_s || (st == best_s && e > best_e)) {
      best_s = st;
      best_e = e;
    }
  };
  int p = start;
  for (;;) {
    if (best_s < 0 && p <= last) {
      if (cl->size == 0 && re.can_skip) {
        // Only bytes that start a character are in the set (see compile),
        // so skipping never lands inside a character.
        while (p < last && !re.first_bytes[s[p]]) p++;
        if (p >= len) break;  // the pattern needs at least one byte
      }
      if (closure(re, code, -1, *cl, sc.stack, re.forward.entry, p, sub, p)) record(p, p);
    }
    if (cl->size == 0) {
      if (best_s >= 0 || p >= last) break;
      p += unit_at(re.multibyte, s, len, p).len;
      continue;
    }
    if (!longest && best_s >= 0 && cl->start[0] >= best_s) break;
    if (p >= len) break;
    Unit u = unit_at(re.multibyte, s, len, p);
    int next = p + u.len;
    nl->size = 0;
    for (int i = 0; i < cl->size; i++) {
      int st = cl->start[i];
      if (best_s >= 0 && st > best_s) break;  // the list is ordered by start
      int pc = cl->dense[i];
      if (consumes(re, code[pc], u) &&
          closure(re, code, -1, *nl, sc.stack, after(code[pc], pc), st, sub, next))
        record(st, next);
    }
    std::swap(cl, nl);
    p = next;
  }
  cl->size = 0;
  if (end) *end = best_e;
  if (scanned) *scanned = p - start;
  return best_s;
}

void nfa_forward_ends(const Compiled& re, Scratch& sc, int begin, int fin,
                      const unsigned char* s, int len, int from, int to,
                      std::vector<unsigned char>& out) {
  const std::vector<Inst>& code = re.forward.code;
  prepare(re, sc);
  Subject sub{s, len, re.multibyte};
  out.assign(static_cast<size_t>(to - from) + 1, 0);
  ThreadList* cl = &sc.a;
  ThreadList* nl = &sc.b;
  if (closure(re, code, fin, *cl, sc.stack, begin, 0, sub, from)) out[0] = 1;
  int p = from;
  while (cl->size > 0 && p < to) {
    Unit u = unit_at(re.multibyte, s, len, p);
    int next = p + u.len;
    if (next > to) break;
    nl->size = 0;
    for (int i = 0; i < cl->size; i++) {
      int pc = cl->dense[i];
      if (consumes(re, code[pc], u) && closure(re, code, fin, *nl, sc.stack, pc + 1, 0, sub, next))
        out[next - from] = 1;
    }
    std::swap(cl, nl);
    p = next;
  }
  cl->size = 0;
}

void nfa_reverse_starts(const Compiled& re, Scratch& sc, int begin, int fin,
                        const unsigned char* s, int len, int from, int to,
                        std::vector<unsigned char>& out) {
  const std::vector<Inst>& code = re.reverse.code;
  prepare(re, sc);
  Subject sub{s, len, re.multibyte};
  out.assign(static_cast<size_t>(to - from) + 1, 0);
  if (re.multibyte) {
    // Character boundaries, found reading forwards from the span's start.
    sc.grid.assign(static_cast<size_t>(to - from) + 1, 0);
    for (int p = from; p < to; p += decode_unit(true, s, len, p).len) sc.grid[p - from] = 1;
    sc.grid[to - from] = 1;
  }
  ThreadList* cl = &sc.a;
  ThreadList* nl = &sc.b;
  if (closure(re, code, fin, *cl, sc.stack, begin, 0, sub, to)) out[to - from] = 1;
  int p = to;
  while (cl->size > 0 && p > from) {
    int prev = p - 1;
    if (re.multibyte)
      while (prev > from && !sc.grid[prev - from]) prev--;
    Unit u = unit_at(re.multibyte, s, len, prev);
    nl->size = 0;
    for (int i = 0; i < cl->size; i++) {
      int pc = cl->dense[i];
      if (consumes(re, code[pc], u) && closure(re, code, fin, *nl, sc.stack, pc + 1, 0, sub, prev))
        out[prev - from] = 1;
    }
    std::swap(cl, nl);
    p = prev;
  }
  cl->size = 0;
}

void nfa_reverse_furthest(const Compiled& re, Scratch& sc, int begin, int fin,
                          const unsigned char* s, int len, int from, int to,
                          const std::vector<unsigned char>& origins, std::vector<int>& out) {
  const std::vector<Inst>& code = re.reverse.code;
  prepare(re, sc);
  Subject sub{s, len, re.multibyte};
  out.assign(static_cast<size_t>(to - from) + 1, -1);
  if (re.multibyte) {
    sc.grid.assign(static_cast<size_t>(to - from) + 1, 0);
    for (int p = from; p < to; p += decode_unit(true, s, len, p).len) sc.grid[p - from] = 1;
    sc.grid[to - from] = 1;
  }
  // Threads carry the end they started from.  They are listed furthest end
  // first, and a later thread never displaces an earlier one at the same
  // instruction, so each position keeps the furthest end that reaches it.
  auto add = [&](ThreadList& l, int pc, int origin, int pos) {
    if (closure(re, code, fin, l, sc.stack, pc, origin, sub, pos) && origin > pos &&
        origin > out[pos - from])
      out[pos - from] = origin;
  };
  ThreadList* cl = &sc.a;
  ThreadList* nl = &sc.b;
  int p = to;
  for (;;) {
    if (p > from && origins[p - from]) add(*cl, begin, p, p);
    if (p <= from) break;
    int prev = p - 1;
    if (re.multibyte)
      while (prev > from && !sc.grid[prev - from]) prev--;
    nl->size = 0;
    if (cl->size > 0) {
      Unit u = unit_at(re.multibyte, s, len, prev);
      for (int i = 0; i < cl->size; i++) {
        int pc = cl->dense[i];
        if (consumes(re, code[pc], u)) add(*nl, pc + 1, cl->start[i], prev);
      }
    }
    std::swap(cl, nl);
    p = prev;
  }
  cl->size = 0;
}

void nfa_possible_starts(const Compiled& re, Scratch& sc, const unsigned char* s, int len,
                         int from, int to, std::vector<unsigned char>& out) {
  const std::vector<Inst>& code = re.reverse.code;
  const int begin = re.nodes[re.root].rbegin, fin = re.nodes[re.root].rend;
  prepare(re, sc);
  Subject sub{s, len, re.multibyte};
  out.assign(static_cast<size_t>(to - from) + 1, 0);
  // A match may end anywhere up to the subject's end, so a thread starts at
  // every position from there leftwards; the closure reaching the exit
  // means a match can begin where it stands.
  std::vector<unsigned char>& grid = sc.grid;
  if (re.multibyte) {
    grid.assign(static_cast<size_t>(len - from) + 1, 0);
    for (int p = from; p < len; p += decode_unit(true, s, len, p).len) grid[p - from] = 1;
    grid[len - from] = 1;
  }
  ThreadList* cl = &sc.a;
  ThreadList* nl = &sc.b;
  for (int p = len;;) {
    if (closure(re, code, fin, *cl, sc.stack, begin, 0, sub, p) && p <= to) out[p - from] = 1;
    if (p <= from) break;
    int prev = p - 1;
    if (re.multibyte)
      while (prev > from && !grid[prev - from]) prev--;
    Unit u = unit_at(re.multibyte, s, len, prev);
    nl->size = 0;
    for (int i = 0; i < cl->size; i++) {
      int pc = cl->dense[i];
      if (consumes(re, code[pc], u) &&
          closure(re, code, fin, *nl, sc.stack, after(code[pc], pc), 0, sub, prev) && prev <= to)
        out[prev - from] = 1;
    }
    std::swap(cl, nl);
    p = prev;
  }
  cl->size = 0;
}

namespace {

// One step of the anchored whole-text state: the closure of `pending` at pos,
// then the positions after the character u.  Returns whether MATCH was in
// the closure.
bool whole_step(const Compiled& re, Scratch& sc, const Subject& sub, int pos, const Unit* u,
                std::vector<int>& pending) {
  const std::vector<Inst>& code = re.forward.code;
  ThreadList& cl = sc.a;
  ThreadList& nl = sc.b;
  cl.size = 0;
  bool matched = false;
  for (int pc : pending)
    if (closure(re, code, -1, cl, sc.stack, pc, 0, sub, pos)) matched = true;
  if (!u) return matched;
  nl.size = 0;
  pending.clear();
  for (int i = 0; i < cl.size; i++) {
    int pc = cl.dense[i];
    if (consumes(re, code[pc], *u) && !nl.has(pc + 1)) {
      nl.add(pc + 1, 0);
      pending.push_back(pc + 1);
    }
  }
  return matched;
}

}  // namespace

bool nfa_word_step(const Compiled& re, Scratch& sc, RegexWord* w, const unsigned char* s,
                   int len) {
  prepare(re, sc);
  Subject sub{s, len, re.multibyte};
  int mb_max = static_cast<int>(MB_CUR_MAX);
  int done = w->done;
  while (!w->dead && done < len) {
    Unit u = unit_at(re.multibyte, s, len, done);
    // A broken character near the end may yet be completed by the next
    // byte: the threads take it only once the bytes after it settle it.
    if (re.multibyte && (u.value & kRawByte) && done + mb_max > len) break;
    whole_step(re, sc, sub, done, &u, w->threads);
    done += u.len;
    if (w->threads.empty()) w->dead = true;
  }
  w->done = done;
  if (w->dead) return false;
  if (done == len) return whole_step(re, sc, sub, len, nullptr, w->threads);
  // The unsettled tail, on a copy.
  std::vector<int>& copy = sc.tail;
  copy = w->threads;
  int p = done;
  while (p < len && !copy.empty()) {
    Unit u = unit_at(re.multibyte, s, len, p);
    whole_step(re, sc, sub, p, &u, copy);
    p += u.len;
  }
  if (copy.empty()) return false;
  return whole_step(re, sc, sub, len, nullptr, copy);
}

}  // namespace regex_internal
