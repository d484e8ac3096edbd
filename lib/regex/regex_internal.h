// Shared between the stages of the regex pipeline: the pattern tree made by
// the parser, the instruction program made from it, the compiled pattern
// object, and the character decoding that every engine uses.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "regex/regex.h"
#include "short_bytes.h"

namespace regex_internal {

// Error codes; regex_error_text gives their texts.
enum ErrorCode : int {
  RE_OK = 0,
  RE_NOMATCH = 1,
  RE_BADPAT = 2,
  RE_ECOLLATE = 3,
  RE_ECTYPE = 4,
  RE_EESCAPE = 5,
  RE_ESUBREG = 6,
  RE_EBRACK = 7,
  RE_EPAREN = 8,
  RE_EBRACE = 9,
  RE_BADBR = 10,
  RE_ERANGE = 11,
  RE_ESPACE = 12,
  RE_BADRPT = 13,
  RE_EEND = 14,
  RE_ESIZE = 15,
  RE_ERPAREN = 16,
};

// Groups may nest this deep; every recursive walk over the tree is bounded
// by it, so no pattern can exhaust the stack.
constexpr int kMaxNesting = 1000;
// Upper bound on the instructions of one program.
constexpr int kMaxProgram = 1 << 24;

// Zero-width tests.
enum AssertKind : unsigned char {
  AS_LINE_START,   // ^
  AS_LINE_END,     // $
  AS_TEXT_START,   // \`
  AS_TEXT_END,     // \'
  AS_WORD_BOUND,   // \b
  AS_NOT_BOUND,    // \B
  AS_WORD_START,   // \<
  AS_WORD_END,     // \>
};

// A bracket expression or one of \w \W \s \S.  In single-byte mode only
// `bytes` is used; with a multi-byte encoding the character ranges are.
struct CharClass {
  bool bytes[256] = {};
  std::vector<std::pair<uint32_t, uint32_t>> ranges;  // inclusive
  bool negated = false;
  bool ascii_only = false;  // multi-byte mode: no member beyond ASCII
  enum Special : unsigned char { NONE, WORD, NOT_WORD, SPACE, NOT_SPACE } special = NONE;
};

enum NodeKind : unsigned char {
  N_EMPTY,
  N_CHAR,     // one character (value as decoded)
  N_ANY,      // .
  N_CLASS,    // index into classes
  N_ASSERT,
  N_BACKREF,  // group number
  N_GROUP,    // group number, one child
  N_CONCAT,
  N_ALT,
  N_STAR,     // value 1: an empty text is one empty iteration when possible
  N_PLUS,
  N_QUEST,
};

struct Node {
  NodeKind kind = N_EMPTY;
  bool has_group = false;   // a group somewhere inside (or this one)
  int width = -1;           // bytes every match of it spans, or -1
  int value = 0;            // char, class index, assert kind, group number
  std::vector<int> kids;    // child node indices
  // Fragment of each program: [begin, end); end is where control leaves.
  int fbegin = 0, fend = 0;
  int rbegin = 0, rend = 0;
};

// The three consuming operations come first (closure tests op <= OP_CLASS).
enum Op : unsigned char {
  OP_CHAR,      // consume the character arg
  OP_ANY,       // consume any character but newline
  OP_CLASS,     // consume a member of classes[arg]
  OP_ASSERT,    // zero-width test arg
  OP_SPLIT,     // continue at x and at y, x preferred
  OP_JMP,       // continue at x
  OP_SAVE,      // register slot arg := position (backtracker only)
  OP_MARK,      // loop slot arg := position, or -1 when y (backtracker only)
  OP_CHECK,     // fail unless position moved since loop slot arg (backtracker)
  OP_BACKREF,   // the text of group arg again (backtracker only)
  OP_MATCH,
};

struct Inst {
  Op op;
  int arg;  // character, class, assert kind, slot, group
  int x, y;
};

struct Program {
  std::vector<Inst> code;
  int entry = 0;
};

// The compiled pattern.
struct Compiled {
  std::vector<Node> nodes;
  int root = 0;
  std::vector<CharClass> classes;
  int groups = 0;
  int loops = 0;           // loop slots used by the backtracker
  bool has_backref = false;
  bool multibyte = false;  // characters decoded by the locale's encoding
  Program forward;         // with MATCH at its end
  Program reverse;         // the tree compiled right to left (no MATCH)
  bool can_skip = false;   // a match must begin with a byte of first_bytes
  bool first_bytes[256] = {};
  bool want_map = false;
};

// Characters of the subject: a byte in single-byte mode, a decoded character
// otherwise.  Bytes that do not form a valid character stand for themselves,
// marked by kRawByte so that they never equal a real character.
constexpr uint32_t kRawByte = 0x80000000u;
struct Unit {
  uint32_t value;
  int len;  // bytes
};
Unit decode_unit(bool multibyte, const unsigned char* s, int len, int pos);
// The character ending at pos (pos > 0).
Unit decode_before(bool multibyte, const unsigned char* s, int pos);
bool is_word_unit(bool multibyte, Unit u);
bool is_space_unit(bool multibyte, Unit u);
bool class_matches(const CharClass& cc, bool multibyte, Unit u);
bool assert_holds(bool multibyte, int kind, const unsigned char* s, int len, int pos);

// Parser: pattern to tree.  Returns RE_OK or an error code.
int parse_pattern(const char* pattern, int len, Compiled* re);
// Compiler: tree to the forward and reverse programs, first-byte set.
int compile_programs(Compiled* re);

// Thread lists and scratch space reused by every search of one pattern.
struct ThreadList {
  std::vector<int> sparse, dense, start;
  int size = 0;
  void init(int n) {
    sparse.assign(n, 0);
    dense.assign(n, 0);
    start.assign(n, 0);
    size = 0;
  }
  bool has(int pc) const {
    int i = sparse[pc];
    return i < size && dense[i] == pc;
  }
  void add(int pc, int st) {
    sparse[pc] = size;
    dense[size] = pc;
    start[size] = st;
    size++;
  }
};

// The lazily built automaton for anchored tests of patterns without
// back-references or zero-width tests.  A state is the sorted set of
// instructions a thread can wait at (those that consume a character, and
// MATCH) after the text so far; that set is also a valid pending list for
// the state-set simulation, which takes over at a byte the automaton cannot
// decide alone (one that begins a multi-byte character).
struct Dfa {
  signed char usable = -1;        // -1: not yet decided
  int states = 0;
  unsigned epoch = 0;             // flushes so far: older state numbers are void
  std::vector<int> next;          // state * 256 + byte: a state or a kDfa code
  std::vector<int> sets;          // each state's instructions, one after another
  std::vector<int> set_at;        // state -> offset in sets; states + 1 entries
  std::vector<unsigned char> accepting;
  // For reading words: state * 256 + byte -> 256 * the next state when that
  // transition is known and leads to an accepting state, kWordStops when it
  // is known to lead elsewhere, else kWordUnknown.  Filled as words are
  // read; never for a NUL byte, which ends the caller's text.
  std::vector<uint32_t> word_next;
  std::vector<int> slots;         // hash of sets: state + 1, or 0 for free
  std::vector<int> work, stack, copy;
  std::vector<unsigned> mark;     // closure visits, by generation
  unsigned gen = 0;
};

// Work space of one pattern's searches and word steps; nothing in it
// outlives a call except the automaton.
struct Scratch {
  Dfa dfa;
  ThreadList a, b;
  std::vector<int> stack;
  std::vector<unsigned char> set1, set2, grid;
  std::vector<int> group_starts, group_ends;  // word steps with back-references
  std::vector<int> tail;  // a word step's threads past an unfinished character
};

// Leftmost search without groups.  Returns the start or -1; *end gets the
// longest end when longest is true.  A back-reference is read as any text,
// which makes this a quick test of whether a match is possible at all.
// *scanned, when given, gets the bytes the search read beyond start.
int nfa_search(const Compiled& re, Scratch& sc, const unsigned char* s, int len,
               int start, int range, bool longest, int* end, int* scanned = nullptr);
// Every end e in [from, to] with fragment [begin, fin) of the forward
// program matching s[from..e): out[e - from] = 1.
void nfa_forward_ends(const Compiled& re, Scratch& sc, int begin, int fin,
                      const unsigned char* s, int len, int from, int to,
                      std::vector<unsigned char>& out);
// Every start k in [from, to] with fragment [begin, fin) of the reverse
// program matching s[k..to): out[k - from] = 1.
void nfa_reverse_starts(const Compiled& re, Scratch& sc, int begin, int fin,
                        const unsigned char* s, int len, int from, int to,
                        std::vector<unsigned char>& out);
// For every k in [from, to): out[k - from] = the largest end e > k with
// origins[e - from] set and fragment [begin, fin) of the reverse program
// matching s[k..e), or -1.  One leftward pass for all k.
void nfa_reverse_furthest(const Compiled& re, Scratch& sc, int begin, int fin,
                          const unsigned char* s, int len, int from, int to,
                          const std::vector<unsigned char>& origins, std::vector<int>& out);
// Every start k in [from, to] where a match of the whole pattern, each
// back-reference read as any text, can begin: out[k - from] = 1.  One
// leftward pass of the reverse program.
void nfa_possible_starts(const Compiled& re, Scratch& sc, const unsigned char* s, int len,
                         int from, int to, std::vector<unsigned char>& out);
// Group positions of a match [from, to) by the POSIX rules.
void fill_groups(const Compiled& re, Scratch& sc, const unsigned char* s, int len,
                 int from, int to, int* starts, int* ends);
// Backtracking search for patterns with back-references.  Returns the start,
// -1, or -2 when the work budget ran out.
int backtrack_search(const Compiled& re, Scratch& sc, const unsigned char* s, int len,
                     int start, int range, bool longest, int* starts, int* ends);

// regex_word_step through the state-set simulation, from the threads
// after word->done bytes of s.
bool nfa_word_step(const Compiled& re, Scratch& sc, RegexWord* word, const unsigned char* s,
                   int len);

// The automaton, when it serves this pattern (no back-references and no
// zero-width tests, whose answers depend on the text around).
bool dfa_decide(const Compiled& re, Scratch& sc);
inline bool dfa_usable(const Compiled& re, Scratch& sc) {
  return sc.dfa.usable >= 0 ? sc.dfa.usable != 0 : dfa_decide(re, sc);
}
// The transition code for "no thread survives".
constexpr int kDfaDead = -2;
// word_next entries that are no state: the byte is known not to be taken,
// or not known yet.  Both lie above every state's entry.
constexpr uint32_t kWordStops = 0xfffffffeu;
constexpr uint32_t kWordUnknown = 0xffffffffu;
// The automaton's state at the start of every word.
int dfa_start(const Compiled& re, Dfa& d);
// regex_word_step through the automaton; hands the word over to
// nfa_word_step at a byte the automaton cannot read.
bool dfa_word_step(const Compiled& re, Scratch& sc, RegexWord* word, const unsigned char* s,
                   int len);
// The word reader's common call, in line: a word whose every transition,
// the one that ends it included, is known from earlier words.  Its length,
// or -1 when dfa_word_length must be asked.
inline int dfa_word_quick(const Dfa& d, const unsigned char* s, int n) {
  if (d.states == 0 || n < 2) return -1;
  const uint32_t* next = d.word_next.data();
  uint32_t x = next[s[0]];  // the start state is state 0
  if (x >= kWordStops) return -1;
  const unsigned char* p = s + 1;
  uint32_t y;
  while ((y = next[size_t{x} + *p]) < kWordStops) {
    x = y;
    p++;
  }
  return y == kWordStops ? static_cast<int>(p - s) : -1;
}
// regex_word_length through the automaton, or kDfaGiveUp.
int dfa_word_length(const Compiled& re, Scratch& sc, const unsigned char* s, int n, bool* whole);
// Anchored match at start: the longest end (or the first end found when
// longest is false), -1 for none, or kDfaGiveUp when a character needs the
// state-set simulation.
constexpr int kDfaGiveUp = -3;
int dfa_anchored(const Compiled& re, Scratch& sc, const unsigned char* s, int len, int start,
                 bool longest);

}  // namespace regex_internal

struct Regex {
  regex_internal::Compiled re;
  regex_internal::Scratch scratch;
};
