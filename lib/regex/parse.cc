// Parser: pattern bytes to the tree of nodes.  Open groups live on an
// explicit stack, so nesting costs heap, not C++ stack; the depth is still
// limited because the later stages walk the tree recursively.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "regex/regex_internal.h"

namespace regex_internal {
namespace {

struct Frame {
  int group;                             // 0 for the whole pattern
  std::vector<std::vector<int>> alts;    // items of each alternative
};

// With a multi-byte encoding the engines still look up ASCII characters in
// the byte table; fill its lower half from the class's real definition.
void fill_ascii(CharClass& cc) {
  for (uint32_t c = 0; c < 0x80; c++) cc.bytes[c] = class_matches(cc, true, Unit{c, 1});
  cc.ascii_only = !cc.negated && cc.special == CharClass::NONE;
  for (const auto& r : cc.ranges)
    if (r.second >= 0x80) cc.ascii_only = false;
}

class Parser {
 public:
  Parser(const char* p, int len, Compiled* re)
      : p_(reinterpret_cast<const unsigned char*>(p)), len_(len), re_(re) {}

  int run();

 private:
  int add_node(NodeKind kind, int value) {
    re_->nodes.push_back(Node());
    Node& n = re_->nodes.back();
    n.kind = kind;
    n.value = value;
    return static_cast<int>(re_->nodes.size()) - 1;
  }
  // One character of the pattern at pos_: its value and byte length.
  Unit pattern_char(int pos) const { return decode_unit(re_->multibyte, p_, len_, pos); }
  int close_frame(Frame& f);
  int parse_bracket(int* node);
  int bracket_member(uint32_t* value, bool* is_equiv);
  void add_to_class(CharClass& cc, uint32_t lo, uint32_t hi);
  int special_class(CharClass::Special sp);

  const unsigned char* p_;
  int len_;
  int pos_ = 0;
  Compiled* re_;
};

void Parser::add_to_class(CharClass& cc, uint32_t lo, uint32_t hi) {
  if (lo > hi) return;  // a reversed range is allowed and matches nothing
  if (!re_->multibyte) {
    for (uint32_t c = lo; c <= hi && c < 256; c++) cc.bytes[c] = true;
    return;
  }
  cc.ranges.emplace_back(lo, hi);
}

int Parser::special_class(CharClass::Special sp) {
  CharClass cc;
  cc.special = sp;
  if (!re_->multibyte) {
    for (int c = 0; c < 256; c++) {
      bool word = isalnum(c) || c == '_';
      bool space = isspace(c) != 0;
      switch (sp) {
        case CharClass::WORD: cc.bytes[c] = word; break;
        case CharClass::NOT_WORD: cc.bytes[c] = !word; break;
        case CharClass::SPACE: cc.bytes[c] = space; break;
        case CharClass::NOT_SPACE: cc.bytes[c] = !space; break;
        case CharClass::NONE: break;
      }
    }
    cc.special = CharClass::NONE;
  } else {
    fill_ascii(cc);
  }
  re_->classes.push_back(std::move(cc));
  return add_node(N_CLASS, static_cast<int>(re_->classes.size()) - 1);
}

// One member after "[": a character, "[=c=]" or "[.c.]".
int Parser::bracket_member(uint32_t* value, bool* is_equiv) {
  *is_equiv = false;
  if (pos_ + 1 < len_ && p_[pos_] == '[' && (p_[pos_ + 1] == '=' || p_[pos_ + 1] == '.')) {
    unsigned char delim = p_[pos_ + 1];
    int body = pos_ + 2;
    int close = -1;
    for (int i = body; i + 1 < len_; i++) {
      if (p_[i] == delim && p_[i + 1] == ']') {
        close = i;
        break;
      }
    }
    if (close < 0) return RE_EBRACK;
    if (close == body) return RE_ECOLLATE;
    Unit u = decode_unit(re_->multibyte, p_, close, body);
    if (body + u.len != close) return RE_ECOLLATE;  // more than one character
    *value = u.value;
    *is_equiv = delim == '=';
    pos_ = close + 2;
    return RE_OK;
  }
  Unit u = pattern_char(pos_);
  *value = u.value;
  pos_ += u.len;
  return RE_OK;
}

int Parser::parse_bracket(int* node) {
  // pos_ is just after "[".
  CharClass cc;
  if (pos_ < len_ && p_[pos_] == '^') {
    cc.negated = true;
    pos_++;
  }
  bool first = true;
  bool after_range = false;
  for (;;) {
    if (pos_ >= len_) return RE_EBRACK;
    if (p_[pos_] == ']' && !first) {
      pos_++;
      break;
    }
    first = false;
    if (p_[pos_] == '-' && after_range && pos_ + 1 < len_ && p_[pos_ + 1] != ']')
      return RE_ERANGE;
    uint32_t lo;
    bool lo_equiv;
    int err = bracket_member(&lo, &lo_equiv);
    if (err) return err;
    after_range = false;
    if (pos_ + 1 < len_ && p_[pos_] == '-' && p_[pos_ + 1] != ']') {
      pos_++;
      uint32_t hi;
      bool hi_equiv;
      err = bracket_member(&hi, &hi_equiv);
      if (err) return err;
      if (lo_equiv || hi_equiv) return RE_ERANGE;
      add_to_class(cc, lo, hi);
      after_range = true;
    } else {
      add_to_class(cc, lo, lo);
    }
  }
  if (!re_->multibyte && cc.negated) {
    for (bool& b : cc.bytes) b = !b;
    cc.negated = false;
  }
  if (re_->multibyte) fill_ascii(cc);
  re_->classes.push_back(std::move(cc));
  *node = add_node(N_CLASS, static_cast<int>(re_->classes.size()) - 1);
  return RE_OK;
}

int Parser::close_frame(Frame& f) {
  std::vector<int> alt_nodes;
  for (auto& items : f.alts) {
    int n;
    if (items.empty()) {
      n = add_node(N_EMPTY, 0);
    } else if (items.size() == 1) {
      n = items[0];
    } else {
      n = add_node(N_CONCAT, 0);
      re_->nodes[n].kids = std::move(items);
    }
    alt_nodes.push_back(n);
  }
  if (alt_nodes.size() == 1) return alt_nodes[0];
  int n = add_node(N_ALT, 0);
  re_->nodes[n].kids = std::move(alt_nodes);
  return n;
}

int Parser::run() {
  std::vector<Frame> stack;
  std::vector<bool> closed(1, false);  // closed[g]: group g ended before here
  stack.push_back(Frame{0, {{}}});
  while (pos_ < len_) {
    Frame& f = stack.back();
    std::vector<int>& items = f.alts.back();
    unsigned char c = p_[pos_];
    int node = -1;
    if (c == '\\') {
      if (pos_ + 1 >= len_) return RE_EESCAPE;
      unsigned char e = p_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case '(': {
          if (static_cast<int>(stack.size()) > kMaxNesting) return RE_ESIZE;
          int g = ++re_->groups;
          closed.push_back(false);
          stack.push_back(Frame{g, {{}}});
          continue;
        }
        case ')': {
          if (stack.size() == 1) return RE_ERPAREN;
          int g = f.group;
          int inner = close_frame(f);
          stack.pop_back();
          closed[g] = true;
          node = add_node(N_GROUP, g);
          re_->nodes[node].kids.push_back(inner);
          stack.back().alts.back().push_back(node);
          continue;
        }
        case '|':
          f.alts.emplace_back();
          continue;
        case '`': node = add_node(N_ASSERT, AS_TEXT_START); break;
        case '\'': node = add_node(N_ASSERT, AS_TEXT_END); break;
        case 'b': node = add_node(N_ASSERT, AS_WORD_BOUND); break;
        case 'B': node = add_node(N_ASSERT, AS_NOT_BOUND); break;
        case '<': node = add_node(N_ASSERT, AS_WORD_START); break;
        case '>': node = add_node(N_ASSERT, AS_WORD_END); break;
        case 'w': node = special_class(CharClass::WORD); break;
        case 'W': node = special_class(CharClass::NOT_WORD); break;
        case 's': node = special_class(CharClass::SPACE); break;
        case 'S': node = special_class(CharClass::NOT_SPACE); break;
        default:
          if (e >= '1' && e <= '9') {
            int g = e - '0';
            if (g > re_->groups || !closed[g]) return RE_ESUBREG;
            node = add_node(N_BACKREF, g);
            re_->has_backref = true;
          } else {
            pos_--;  // the escaped character may be several bytes long
            Unit u = pattern_char(pos_);
            node = add_node(N_CHAR, static_cast<int>(u.value));
            pos_ += u.len;
          }
          break;
      }
    } else if ((c == '*' || c == '+' || c == '?') && !items.empty()) {
      pos_++;
      NodeKind kind = c == '*' ? N_STAR : c == '+' ? N_PLUS : N_QUEST;
      int last = items.back();
      Node& prev = re_->nodes[last];
      if (prev.kind == N_STAR || prev.kind == N_PLUS || prev.kind == N_QUEST) {
        // Stacked operators fold into one node, so that no run of them can
        // nest the tree deeply.  x** is x*, x++ is x+, x?? is x?; a star
        // anywhere makes a plain star; x+? and x?+ match what x* matches
        // but, over an empty text, prefer one empty iteration to none.
        if (kind == N_STAR || (prev.kind == N_STAR && prev.value == 0)) {
          prev.kind = N_STAR;
          prev.value = 0;
        } else if (prev.kind != kind) {
          prev.kind = N_STAR;
          prev.value = 1;
        }
        continue;
      }
      node = add_node(kind, 0);
      re_->nodes[node].kids.push_back(last);
      items.back() = node;
      continue;
    } else if (c == '^' && items.empty()) {
      pos_++;
      node = add_node(N_ASSERT, AS_LINE_START);
    } else if (c == '$' &&
               (pos_ + 1 == len_ || (pos_ + 2 < len_ && p_[pos_ + 1] == '\\' &&
                                     (p_[pos_ + 2] == ')' || p_[pos_ + 2] == '|')))) {
      pos_++;
      node = add_node(N_ASSERT, AS_LINE_END);
    } else if (c == '.') {
      pos_++;
      node = add_node(N_ANY, 0);
    } else if (c == '[') {
      pos_++;
      int err = parse_bracket(&node);
      if (err) return err;
    } else {
      Unit u = pattern_char(pos_);
      node = add_node(N_CHAR, static_cast<int>(u.value));
      pos_ += u.len;
    }
    stack.back().alts.back().push_back(node);
  }
  if (stack.size() > 1) return RE_EPAREN;
  re_->root = close_frame(stack.back());
  return RE_OK;
}

}  // namespace

int parse_pattern(const char* pattern, int len, Compiled* re) {
  Parser parser(pattern, len, re);
  return parser.run();
}

}  // namespace regex_internal
