// Compiler: the tree to two programs.  The forward program runs left to
// right and ends in MATCH; the reverse program is the same tree with every
// concatenation read backwards, so that a fragment can be run leftwards from
// a known end (used to place group boundaries).  Every node's code is one
// contiguous fragment with a single exit, which lets the engines run any
// part of the pattern on its own.
#include <langinfo.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "regex/regex_internal.h"

namespace regex_internal {
namespace {

class Compiler {
 public:
  Compiler(Compiled* re, bool reverse)
      : re_(re), reverse_(reverse), marks_(!reverse && re->has_backref) {
    prog_ = reverse ? &re->reverse : &re->forward;
  }
  bool emit(int node);
  bool emit_plus(const Node& n);

 private:
  int pc() const { return static_cast<int>(prog_->code.size()); }
  int put(Op op, int arg = 0, int x = 0, int y = 0) {
    prog_->code.push_back(Inst{op, arg, x, y});
    return pc() - 1;
  }

  Compiled* re_;
  bool reverse_;
  bool marks_;  // loop marks, which only the backtracker needs
  Program* prog_;
};

// mark -1; L: body; check; split again, exit; again: mark; jmp L.
// The first iteration may be empty, the later ones may not.
bool Compiler::emit_plus(const Node& n) {
  int loop = marks_ ? re_->loops++ : 0;
  if (marks_) put(OP_MARK, loop, 0, 1);
  int top = pc();
  if (!emit(n.kids[0])) return false;
  if (marks_) put(OP_CHECK, loop);
  int split = put(OP_SPLIT, 0, top);
  if (marks_) {
    prog_->code[split].x = pc();
    put(OP_MARK, loop);
    put(OP_JMP, 0, top);
  }
  prog_->code[split].y = pc();
  return true;
}

bool Compiler::emit(int index) {
  if (pc() > kMaxProgram) return false;
  Node& n = re_->nodes[index];
  int begin = pc();
  switch (n.kind) {
    case N_EMPTY: break;
    case N_CHAR: put(OP_CHAR, n.value); break;
    case N_ANY: put(OP_ANY); break;
    case N_CLASS: put(OP_CLASS, n.value); break;
    case N_ASSERT: put(OP_ASSERT, n.value); break;
    case N_BACKREF: put(OP_BACKREF, n.value); break;
    case N_GROUP:
      if (!reverse_) put(OP_SAVE, 2 * n.value);
      if (!emit(n.kids[0])) return false;
      if (!reverse_) put(OP_SAVE, 2 * n.value + 1);
      break;
    case N_CONCAT:
      if (reverse_) {
        for (size_t i = n.kids.size(); i-- > 0;)
          if (!emit(n.kids[i])) return false;
      } else {
        for (int k : n.kids)
          if (!emit(k)) return false;
      }
      break;
    case N_ALT: {
      std::vector<int> jumps;
      for (size_t i = 0; i < n.kids.size(); i++) {
        if (i + 1 < n.kids.size()) {
          int split = put(OP_SPLIT);
          prog_->code[split].x = pc();
          if (!emit(n.kids[i])) return false;
          jumps.push_back(put(OP_JMP));
          prog_->code[split].y = pc();
        } else if (!emit(n.kids[i])) {
          return false;
        }
      }
      for (int j : jumps) prog_->code[j].x = pc();
      break;
    }
    case N_STAR:
      if (n.value == 1) {
        // As x+ made optional.
        int split = put(OP_SPLIT);
        prog_->code[split].x = pc();
        if (!emit_plus(n)) return false;
        prog_->code[split].y = pc();
      } else {
        // L: split body, exit; mark; body; check; jmp L
        int loop = marks_ ? re_->loops++ : 0;
        int split = put(OP_SPLIT);
        prog_->code[split].x = pc();
        if (marks_) put(OP_MARK, loop);
        if (!emit(n.kids[0])) return false;
        if (marks_) put(OP_CHECK, loop);
        put(OP_JMP, 0, split);
        prog_->code[split].y = pc();
      }
      break;
    case N_PLUS:
      if (!emit_plus(n)) return false;
      break;
    case N_QUEST: {
      int split = put(OP_SPLIT);
      prog_->code[split].x = pc();
      if (!emit(n.kids[0])) return false;
      prog_->code[split].y = pc();
      break;
    }
  }
  if (reverse_) {
    n.rbegin = begin;
    n.rend = pc();
  } else {
    n.fbegin = begin;
    n.fend = pc();
  }
  return true;
}

// Which nodes hold a group.  The parser creates every node after its
// children, so one pass in index order sees the children first.
void mark_groups(Compiled* re) {
  for (Node& n : re->nodes) {
    n.has_group = n.kind == N_GROUP;
    for (int k : n.kids) n.has_group = n.has_group || re->nodes[k].has_group;
  }
}

// Fixed match widths let group placement split a concatenation without
// running the engine.
void mark_widths(Compiled* re) {
  for (Node& n : re->nodes) {
    auto kid = [&](size_t i) { return re->nodes[n.kids[i]].width; };
    switch (n.kind) {
      case N_EMPTY:
      case N_ASSERT: n.width = 0; break;
      case N_CHAR:
        if (!re->multibyte || n.value < 0x80 || (static_cast<uint32_t>(n.value) & kRawByte)) {
          n.width = 1;
        } else {
          char buf[MB_LEN_MAX];
          mbstate_t st{};
          size_t len = wcrtomb(buf, static_cast<wchar_t>(n.value), &st);
          n.width = len == static_cast<size_t>(-1) ? -1 : static_cast<int>(len);
        }
        break;
      case N_ANY:
      case N_CLASS: n.width = re->multibyte ? -1 : 1; break;
      case N_GROUP: n.width = kid(0); break;
      case N_CONCAT:
        n.width = 0;
        for (size_t i = 0; i < n.kids.size() && n.width >= 0; i++)
          n.width = kid(i) < 0 ? -1 : n.width + kid(i);
        break;
      case N_ALT:
        n.width = kid(0);
        for (size_t i = 1; i < n.kids.size(); i++)
          if (kid(i) != n.width) n.width = -1;
        break;
      case N_STAR:
      case N_PLUS:
      case N_QUEST: n.width = kid(0) == 0 ? 0 : -1; break;
      case N_BACKREF: n.width = -1; break;
    }
  }
}

// The bytes a match can begin with.  Zero-width tests are taken as passing,
// which only makes the set larger.
void first_bytes(Compiled* re) {
  const std::vector<Inst>& code = re->forward.code;
  std::vector<bool> seen(code.size(), false);
  std::vector<int> stack{re->forward.entry};
  bool* fb = re->first_bytes;
  bool all = false;
  while (!stack.empty() && !all) {
    int pc = stack.back();
    stack.pop_back();
    if (seen[pc]) continue;
    seen[pc] = true;
    const Inst& in = code[pc];
    switch (in.op) {
      case OP_CHAR:
        if (!re->multibyte || in.arg < 0x80) {
          fb[in.arg & 0xff] = true;
        } else if (static_cast<uint32_t>(in.arg) & kRawByte) {
          fb[in.arg & 0xff] = true;
        } else {
          char buf[MB_LEN_MAX];
          mbstate_t st{};
          size_t n = wcrtomb(buf, static_cast<wchar_t>(in.arg), &st);
          if (n == static_cast<size_t>(-1) || n == 0) all = true;
          else fb[static_cast<unsigned char>(buf[0])] = true;
        }
        break;
      case OP_ANY:
        for (int c = 0; c < 256; c++)
          if (c != '\n' || re->multibyte) fb[c] = true;
        break;
      case OP_CLASS: {
        const CharClass& cc = re->classes[in.arg];
        for (int c = 0; c < 256; c++)
          if (cc.bytes[c] || (re->multibyte && c >= 0x80 && !cc.ascii_only)) fb[c] = true;
        break;
      }
      case OP_SPLIT:
        stack.push_back(in.y);
        stack.push_back(in.x);
        break;
      case OP_JMP: stack.push_back(in.x); break;
      case OP_ASSERT:
      case OP_SAVE:
      case OP_MARK:
      case OP_CHECK: stack.push_back(pc + 1); break;
      case OP_BACKREF:
      case OP_MATCH: all = true; break;
    }
  }
  if (all) {
    for (int c = 0; c < 256; c++) fb[c] = true;
    re->can_skip = false;
    return;
  }
  // Skipping to a byte of the set must not land inside a character: with a
  // multi-byte encoding only when the set is ASCII in UTF-8, where an ASCII
  // byte never continues a character.
  re->can_skip = true;
  if (re->multibyte) {
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
    for (int c = 0x80; c < 256; c++)
      if (fb[c]) re->can_skip = false;
    if (!utf8) re->can_skip = false;
  }
}

}  // namespace

int compile_programs(Compiled* re) {
  mark_groups(re);
  mark_widths(re);
  Compiler fwd(re, false);
  if (!fwd.emit(re->root)) return RE_ESIZE;
  re->forward.code.push_back(Inst{OP_MATCH, 0, 0, 0});
  re->forward.entry = 0;
  Compiler rev(re, true);
  if (!rev.emit(re->root)) return RE_ESIZE;
  re->reverse.entry = 0;
  if (static_cast<int>(re->forward.code.size()) > kMaxProgram) return RE_ESIZE;
  first_bytes(re);
  return RE_OK;
}

}  // namespace regex_internal
