// A slow matcher that is easy to check by eye, for testing the real engine
// against.  It parses the same pattern language (single-byte characters
// only) into a tree and enumerates every way each node can match, as a list
// ordered by preference: for a concatenation the earlier part's longer
// matches first, for a repetition the longer first iteration first, then
// the longer second, and so on, for an alternation the earlier alternative
// first.  The search answer at a start position is the first entry of the
// longest end in the root's list.  Exponential, so only for small cases.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace regex_reference {

// A default node is EMPTY and matches the empty string. GROUP and the three repetitions have
// exactly one kid; CONCAT and ALT keep theirs in pattern order, which for ALT is also the order of
// preference.
struct Node {
  enum Kind { EMPTY, CHAR, SET, ASSERT, BACKREF, GROUP, CONCAT, ALT, STAR, PLUS, QUEST } kind = EMPTY;
  int value = 0;        // char, assertion letter, group number
  bool set[256] = {};   // SET members
  std::vector<Node> kids;
};

// The tree is meaningful only while error is empty. Capture lists are sized from groups, as 2 *
// (groups + 1) entries.
struct Pattern {
  Node root;
  int groups = 0;
  bool has_backref = false;
  std::string error;  // empty when the pattern is valid
};

// Recursive descent: alternation calls sequence, sequence calls atom, and atom calls alternation
// again for a group. The position, depth and closed groups are not reset, so one Parser serves one
// call of parse. It keeps a reference to the pattern string, which must outlive it.
class Parser {
 public:
  explicit Parser(const std::string& p) : p_(p) {}

  Pattern parse() {
    Pattern out;
    pat_ = &out;
    out.root = alternation();
    // Without an error, alternation stops early only at a "\\)" that no group was waiting for.
    if (out.error.empty() && pos_ < p_.size()) out.error = "Unmatched ) or \\)";
    if (out.error.empty() && depth_ != 0) out.error = "Unmatched ( or \\(";
    return out;
  }

 private:
  // compare clips at the end of the pattern, so a token cut short there is unequal and nothing is
  // read past the end.
  bool at(const char* s) const { return p_.compare(pos_, strlen_(s), s) == 0; }
  static size_t strlen_(const char* s) { return std::char_traits<char>::length(s); }
  // The first error wins. It also stops the loop in sequence, so parsing unwinds quickly.
  void fail(const char* e) {
    if (pat_->error.empty()) pat_->error = e;
  }

  Node alternation() {
    Node alt;
    alt.kind = Node::ALT;
    alt.kids.push_back(sequence());
    while (at("\\|")) {
      pos_ += 2;
      alt.kids.push_back(sequence());
    }
    return alt.kids.size() == 1 ? alt.kids[0] : alt;
  }

  Node sequence() {
    Node seq;
    seq.kind = Node::CONCAT;
    while (pos_ < p_.size() && !at("\\|") && !at("\\)") && pat_->error.empty()) {
      char c = p_[pos_];
      // An operator with nothing before it in its sequence is an ordinary character, so "*a"
      // matches a star and then an a. Operators stack: in "a*?" the QUEST wraps the STAR.
      if ((c == '*' || c == '+' || c == '?') && !seq.kids.empty()) {
        pos_++;
        Node rep;
        rep.kind = c == '*' ? Node::STAR : c == '+' ? Node::PLUS : Node::QUEST;
        rep.kids.push_back(seq.kids.back());
        seq.kids.back() = rep;
        continue;
      }
      seq.kids.push_back(atom(seq.kids.empty()));
    }
    // An empty branch is valid, as in "a\\|", and matches the empty string.
    if (seq.kids.empty()) return Node();
    return seq.kids.size() == 1 ? seq.kids[0] : seq;
  }

  Node single(int c) {
    Node n;
    n.kind = Node::CHAR;
    n.value = c;
    return n;
  }
  Node assertion(int letter) {
    Node n;
    n.kind = Node::ASSERT;
    n.value = letter;
    return n;
  }
  Node word_set(bool word, bool negate) {
    Node n;
    n.kind = Node::SET;
    for (int c = 0; c < 256; c++) {
      // Comparing with negate flips the membership, so \\W and \\S are exact complements of \\w
      // and \\s.
      bool in = word ? (isalnum(c) || c == '_') : isspace(c) != 0;
      n.set[c] = in != negate;
    }
    return n;
  }

  // first is true at the start of a sequence, the only place where '^' is an assertion; in "a^b"
  // it is a literal.
  Node atom(bool first) {
    unsigned char c = static_cast<unsigned char>(p_[pos_]);
    if (c == '^' && first) {
      pos_++;
      return assertion('^');
    }
    // '$' is an assertion only at the end of the pattern or of a branch or group; elsewhere it
    // falls through to a literal.
    if (c == '$' && (pos_ + 1 == p_.size() || p_.compare(pos_ + 1, 2, "\\)") == 0 ||
                     p_.compare(pos_ + 1, 2, "\\|") == 0)) {
      pos_++;
      return assertion('$');
    }
    if (c == '.') {
      pos_++;
      Node n;
      n.kind = Node::SET;
      for (int b = 0; b < 256; b++) n.set[b] = b != '\n';
      return n;
    }
    if (c == '[') return bracket();
    if (c != '\\') {
      pos_++;
      return single(c);
    }
    if (pos_ + 1 >= p_.size()) {
      fail("Trailing backslash");
      // Steps to the end of the pattern, so that no caller looks at the backslash again.
      pos_++;
      return Node();
    }
    unsigned char e = static_cast<unsigned char>(p_[pos_ + 1]);
    pos_ += 2;
    switch (e) {
      case '(': {
        // Numbered when opened, before the body is parsed: in "\\(a\\(b\\)\\)" the outer group is
        // 1 and the inner one 2.
        int g = ++pat_->groups;
        depth_++;
        Node n;
        n.kind = Node::GROUP;
        n.value = g;
        n.kids.push_back(alternation());
        if (!at("\\)")) {
          fail("Unmatched ( or \\(");
          return n;
        }
        pos_ += 2;
        depth_--;
        // Recorded only once closed, so a reference to a group from inside itself, as in
        // "\\(a\\1\\)", is rejected.
        closed_.push_back(g);
        return n;
      }
      case '`':
      case '\'':
      case 'b':
      case 'B':
      case '<':
      case '>': return assertion(e);
      case 'w': return word_set(true, false);
      case 'W': return word_set(true, true);
      case 's': return word_set(false, false);
      case 'S': return word_set(false, true);
      default: break;
    }
    if (e >= '1' && e <= '9') {
      if (std::find(closed_.begin(), closed_.end(), e - '0') == closed_.end())
        fail("Invalid back reference");
      pat_->has_backref = true;
      Node n;
      n.kind = Node::BACKREF;
      n.value = e - '0';
      return n;
    }
    return single(e);
  }

  // Builds the set of one bracket expression, with '[' as the current character. Backslash has no
  // special meaning inside.
  Node bracket() {
    pos_++;
    Node n;
    n.kind = Node::SET;
    bool negate = false;
    if (pos_ < p_.size() && p_[pos_] == '^') {
      negate = true;
      pos_++;
    }
    bool first = true;
    for (;;) {
      if (pos_ >= p_.size()) {
        fail("Unmatched [, [^, [:, [., or [=");
        return n;
      }
      // A ']' in first place, even after '^', is a member: "[]a]" holds ']' and 'a'.
      if (p_[pos_] == ']' && !first) {
        pos_++;
        break;
      }
      first = false;
      int lo = member();
      if (lo < 0) return n;
      int hi = lo;
      // A '-' right before the closing ']' is not a range, so "[a-]" holds 'a' and '-'.
      if (pos_ + 1 < p_.size() && p_[pos_] == '-' && p_[pos_ + 1] != ']') {
        pos_++;
        hi = member();
        if (hi < 0) return n;
      }
      // A reversed range such as "z-a" adds nothing and is no error.
      for (int b = lo; b <= hi; b++) n.set[b] = true;
    }
    // Negation comes last, over all 256 bytes, so "[^a]" matches a newline although '.' does not.
    if (negate)
      for (bool& b : n.set) b = !b;
    return n;
  }

  // Takes one member and returns its byte, or -1 after reporting an error. The caller must make
  // sure that a character is left.
  int member() {
    if (p_.compare(pos_, 2, "[.") == 0 || p_.compare(pos_, 2, "[=") == 0) {
      std::string close = std::string(1, p_[pos_ + 1]) + "]";
      size_t end = p_.find(close, pos_ + 2);
      if (end == std::string::npos) {
        fail("Unmatched [, [^, [:, [., or [=");
        return -1;
      }
      // Only a single byte may stand between the marks: "[.x.]" has its close at offset 3, while
      // "[.xy.]" has it at 4 and is refused.
      if (end != pos_ + 3) {
        fail("Invalid collation character");
        return -1;
      }
      int c = static_cast<unsigned char>(p_[pos_ + 2]);
      pos_ = end + 2;
      return c;
    }
    return static_cast<unsigned char>(p_[pos_++]);
  }

  const std::string& p_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::vector<int> closed_;
  Pattern* pat_ = nullptr;
};

// Unset groups hold -1. Entries 0 and 1, the whole match, are filled in by search alone.
struct Match {
  int end;
  std::vector<int> caps;  // start and end of each group, 2 per group
};

// Keeps references to the pattern and the subject, so both must outlive it. Each call of match
// returns all ways to match a node from one position, and an empty list means none.
class Matcher {
 public:
  Matcher(const Pattern& p, const std::string& s) : pat_(p), s_(s) {}

  // Leftmost-longest search like regex_search: the start, or -1; caps gets
  // the chosen match's groups (entry 0 the whole match).
  int search(int start, int range, std::vector<int>* caps) {
    // Both ends of the range are tried, and so is the position after the last byte, where an empty
    // match is still possible.
    for (int st = start; st <= start + range && st <= static_cast<int>(s_.size()); st++) {
      std::vector<int> none(2 * (pat_.groups + 1), -1);
      std::vector<Match> all = match(pat_.root, st, none);
      if (all.empty()) continue;
      int best = -1;
      for (const Match& m : all) best = std::max(best, m.end);
      // The list is in order of preference, so the first entry with the longest end supplies the
      // groups. caps must not be null, and stays untouched when nothing matches.
      for (const Match& m : all) {
        if (m.end != best) continue;
        *caps = m.caps;
        (*caps)[0] = st;
        (*caps)[1] = best;
        break;
      }
      return st;
    }
    return -1;
  }

  // To be asked after a search: past the limit match returns empty lists, so the answer may be
  // wrong. The count runs on over all starts and searches of this object.
  bool too_big() const { return work_ > kWorkLimit; }

 private:
  static constexpr long kWorkLimit = 100000;

  // Positions outside the subject count as non-word, so a word touching either end has its
  // boundary there.
  bool word_at(int i) const {
    if (i < 0 || i >= static_cast<int>(s_.size())) return false;
    unsigned char c = static_cast<unsigned char>(s_[i]);
    return isalnum(c) || c == '_';
  }
  // i may be 0 to n inclusive; the first test in '^' and '$' keeps the second from reading outside
  // the subject.
  bool holds(int letter, int i) const {
    int n = static_cast<int>(s_.size());
    bool before = word_at(i - 1), after = word_at(i);
    switch (letter) {
      case '^': return i == 0 || s_[i - 1] == '\n';
      case '$': return i == n || s_[i] == '\n';
      case '`': return i == 0;
      case '\'': return i == n;
      case 'b': return before != after;
      case 'B': return before == after;
      case '<': return !before && after;
      case '>': return before && !after;
    }
    return false;
  }

  // Longer ends first; equal ends keep their order of preference.
  static std::vector<Match> longest_first(std::vector<Match> v) {
    // The sort has to be stable, or matches with equal ends would lose their order and search
    // could report other groups.
    std::stable_sort(v.begin(), v.end(), [](const Match& a, const Match& b) { return a.end > b.end; });
    return v;
  }

  // Also clears nested groups. For "\\(\\(a\\)\\|b\\)*" on "ab" the second iteration takes b, and
  // group 2 ends up unset instead of keeping the a.
  static void clear_groups(const Node& n, std::vector<int>& caps) {
    if (n.kind == Node::GROUP) caps[2 * n.value] = caps[2 * n.value + 1] = -1;
    for (const Node& k : n.kids) clear_groups(k, caps);
  }

  // Each iteration of a repetition reports its own groups only.
  static std::vector<int> fresh(const Node& body, std::vector<int> caps) {
    clear_groups(body, caps);
    return caps;
  }

  // Zero or more iterations, each consuming something.
  std::vector<Match> star(const Node& body, int i, const std::vector<int>& caps) {
    std::vector<Match> out;
    for (const Match& x : longest_first(match(body, i, fresh(body, caps)))) {
      // An empty iteration would call star again at the same position without end.
      if (x.end == i) continue;
      for (const Match& y : star(body, x.end, x.caps)) out.push_back(y);
    }
    // Stopping here comes last, as the least preferred choice: "a*" on "aa" yields the ends 2, 1,
    // 0.
    out.push_back({i, caps});
    return out;
  }

  std::vector<Match> match(const Node& n, int i, const std::vector<int>& caps) {
    std::vector<Match> out;
    if (++work_ > kWorkLimit) return out;
    int len = static_cast<int>(s_.size());
    switch (n.kind) {
      case Node::EMPTY: out.push_back({i, caps}); break;
      case Node::CHAR:
        if (i < len && static_cast<unsigned char>(s_[i]) == n.value) out.push_back({i + 1, caps});
        break;
      case Node::SET:
        if (i < len && n.set[static_cast<unsigned char>(s_[i])]) out.push_back({i + 1, caps});
        break;
      case Node::ASSERT:
        if (holds(n.value, i)) out.push_back({i, caps});
        break;
      case Node::BACKREF: {
        int gs = caps[2 * n.value], ge = caps[2 * n.value + 1];
        // A reference to a group that took no part fails; it does not match the empty string.
        if (gs < 0) break;
        if (i + (ge - gs) <= len && s_.compare(i, ge - gs, s_, gs, ge - gs) == 0)
          out.push_back({i + (ge - gs), caps});
        break;
      }
      case Node::GROUP:
        for (Match m : match(n.kids[0], i, caps)) {
          m.caps[2 * n.value] = i;
          m.caps[2 * n.value + 1] = m.end;
          out.push_back(m);
        }
        break;
      case Node::CONCAT: {
        // Holds the partial matches so far. Each is extended in turn, so the choice in an earlier
        // part outranks those in later ones. For "a*a" on "aa" the first part ends at 2, 1, 0 and
        // the whole at 2, 1.
        std::vector<Match> cur{{i, caps}};
        for (const Node& k : n.kids) {
          std::vector<Match> next;
          for (const Match& m : cur)
            for (const Match& x : longest_first(match(k, m.end, m.caps))) next.push_back(x);
          cur = std::move(next);
        }
        out = std::move(cur);
        break;
      }
      // Left in the order of the alternatives; callers that want longer ends first sort the list
      // themselves.
      case Node::ALT:
        for (const Node& k : n.kids)
          for (const Match& x : match(k, i, caps)) out.push_back(x);
        break;
      case Node::STAR: out = star(n.kids[0], i, caps); break;
      // Unlike STAR, this keeps an empty first iteration with its groups: on "b", "\\(a*\\)+" sets
      // group 1 to the empty text at 0, while "\\(a*\\)*" leaves it unset.
      case Node::PLUS: {
        // The first iteration may be empty; the later ones may not.
        for (const Match& x : longest_first(match(n.kids[0], i, fresh(n.kids[0], caps)))) {
          if (x.end == i) {
            out.push_back(x);
            continue;
          }
          for (const Match& y : star(n.kids[0], x.end, x.caps)) out.push_back(y);
        }
        break;
      }
      case Node::QUEST:
        out = match(n.kids[0], i, caps);
        // Skipping the body ranks below every way of matching it.
        out.push_back({i, caps});
        break;
    }
    return out;
  }

  const Pattern& pat_;
  const std::string& s_;
  long work_ = 0;
};

}  // namespace regex_reference
