// Group positions of a known match.  Once the whole match [from, to) is
// fixed, the tree is walked top-down and each node's span is split by the
// POSIX rule: the earlier part of a concatenation, and each iteration of a
// repetition in turn, takes the longest text that still lets the rest
// match.  Each split costs one forward run of the part (its possible ends)
// and one reverse run of the rest (its possible starts); a repetition one
// reverse run for where iterations may start and one for the longest
// iteration from each position.  So placing the groups costs time linear
// in the match for each level of nesting.
#include <vector>

#include "regex/regex_internal.h"

namespace regex_internal {
namespace {

struct Ctx {
  const Compiled& re;
  Scratch& sc;
  const unsigned char* s;
  int len;
  int* starts;
  int* ends;
};

bool ends_at(Ctx& c, int node, int i, int j) {
  const Node& n = c.re.nodes[node];
  nfa_forward_ends(c.re, c.sc, n.fbegin, n.fend, c.s, c.len, i, j, c.sc.set1);
  return c.sc.set1[j - i] != 0;
}

void decompose(Ctx& c, int index, int i, int j) {
  const Node& n = c.re.nodes[index];
  if (!n.has_group) return;
  switch (n.kind) {
    case N_GROUP:
      c.starts[n.value] = i;
      c.ends[n.value] = j;
      decompose(c, n.kids[0], i, j);
      break;
    case N_CONCAT: {
      int cur = i;
      size_t m = n.kids.size();
      // rest_width[k]: the fixed width of the parts after k, or -1.
      std::vector<int> rest_width(m, 0);
      for (size_t k = m - 1; k-- > 0;) {
        int w = c.re.nodes[n.kids[k + 1]].width;
        rest_width[k] = w < 0 || rest_width[k + 1] < 0 ? -1 : w + rest_width[k + 1];
      }
      for (size_t k = 0; k < m; k++) {
        const Node& part = c.re.nodes[n.kids[k]];
        if (k + 1 == m) {
          decompose(c, n.kids[k], cur, j);
          break;
        }
        bool later_groups = false;
        for (size_t t = k; t < m && !later_groups; t++)
          later_groups = c.re.nodes[n.kids[t]].has_group;
        if (!later_groups) break;
        int split = -1;
        if (part.width >= 0) {
          split = cur + part.width;
        } else if (rest_width[k] >= 0) {
          split = j - rest_width[k];
        } else {
          const Node& last = c.re.nodes[n.kids[m - 1]];
          const Node& next = c.re.nodes[n.kids[k + 1]];
          nfa_reverse_starts(c.re, c.sc, last.rbegin, next.rend, c.s, c.len, cur, j, c.sc.set2);
          nfa_forward_ends(c.re, c.sc, part.fbegin, part.fend, c.s, c.len, cur, j, c.sc.set1);
          for (int t = j; t >= cur; t--) {
            if (c.sc.set1[t - cur] && c.sc.set2[t - cur]) {
              split = t;
              break;
            }
          }
        }
        if (split < cur || split > j) return;  // cannot happen for a real match
        decompose(c, n.kids[k], cur, split);
        cur = split;
      }
      break;
    }
    case N_ALT:
      for (int alt : n.kids) {
        if (ends_at(c, alt, i, j)) {
          decompose(c, alt, i, j);
          break;
        }
      }
      break;
    case N_QUEST:
      if (ends_at(c, n.kids[0], i, j)) decompose(c, n.kids[0], i, j);
      break;
    case N_STAR:
    case N_PLUS: {
      if (i == j) {
        // A star takes no iteration; a plus one empty one; x+? and x?+ one
        // empty one when the body can match the empty text.
        if (n.kind == N_PLUS || (n.value == 1 && ends_at(c, n.kids[0], i, i)))
          decompose(c, n.kids[0], i, i);
        break;
      }
      const Node& body = c.re.nodes[n.kids[0]];
      if (body.width > 0) {
        // Every iteration is as wide: the last one ends the span.
        decompose(c, n.kids[0], j - body.width, j);
        break;
      }
      // Where the remaining iterations can start, then for every position
      // the longest iteration from it that keeps the rest possible; the
      // chain of those from i is the POSIX choice, and only its last
      // iteration is reported.
      std::vector<unsigned char> rest;
      nfa_reverse_starts(c.re, c.sc, n.rbegin, n.rend, c.s, c.len, i, j, rest);
      rest[j - i] = 1;
      std::vector<int> furthest;
      nfa_reverse_furthest(c.re, c.sc, body.rbegin, body.rend, c.s, c.len, i, j, rest, furthest);
      int cur = i;
      while (cur < j) {
        int next = furthest[cur - i];
        if (next <= cur) return;  // cannot happen for a real match
        if (next == j) {
          decompose(c, n.kids[0], cur, j);
          break;
        }
        cur = next;
      }
      break;
    }
    default: break;
  }
}

}  // namespace

void fill_groups(const Compiled& re, Scratch& sc, const unsigned char* s, int len, int from,
                 int to, int* starts, int* ends) {
  Ctx c{re, sc, s, len, starts, ends};
  decompose(c, re.root, from, to);
}

}  // namespace regex_internal
