// Regular expressions: one fixed pattern language (basic syntax with \( \)
// groups, \| alternation, and plain * + ? repetition), compiled once and
// searched many times.  Patterns without back-references are searched in
// time linear in the subject (times the pattern's size), never exponential;
// patterns with them are backtracked within a fixed work budget, and a
// search that exhausts it fails with -2.
#pragma once

#include <cstddef>
#include <vector>

struct Regex;

/// Registers of a match: start[i], end[i] for i < count; -1 when unset.
/// After a search with registers, count is groups + 2.
struct RegexRegisters {
  int count = 0;
  int* start = nullptr;
  int* end = nullptr;
};

/// Compiles pattern bytes.  Returns nullptr and sets *error to the error
/// text on failure.  With first_byte_map the compiled pattern also has the
/// table of bytes a match can begin with.
Regex* regex_compile(const char* pattern, size_t len, bool first_byte_map,
                     const char** error);
/// Leftmost match beginning at start .. start+range: its offset, -1 for none,
/// -2 when the engine failed.  With regs, the longest match at that offset
/// and its groups are stored.
int regex_search(Regex* re, const char* subject, int len, int start, int range,
                 RegexRegisters* regs);
/// Frees the pattern and the registers' arrays (either may be nullptr).
void regex_free(Regex* re, RegexRegisters* regs);

/// Number of groups (the number of "\(" in the pattern).
int regex_group_count(const Regex* re);
/// The first-byte map (256 entries), or nullptr when not built.  It may
/// hold more bytes than can really begin a match (never fewer): all of them
/// when the pattern can match the empty text.
const bool* regex_first_byte_map(const Regex* re);

/// A word being read one byte at a time, tested after each byte for whether
/// the pattern, anchored at its start, matches it whole.  The caller owns
/// it (one may serve any number of words in turn) and keeps the word's
/// text; the pattern keeps nothing about it.  Reading a word costs time
/// linear in its length.
struct RegexWord {
  int state = -1;          // the automaton's state after them, or -1
  unsigned epoch = 0;      // of the automaton's table that state belongs to
  bool dead = false;       // no longer text can match
  int done = 0;            // bytes the simulation's threads have consumed
  std::vector<int> threads;
};

/// Begins a word: no bytes yet.
void regex_word_begin(Regex* re, RegexWord* word);
/// Adds one byte: text[0..len) is the word so far, the text of the
/// previous step (the same bytes, wherever they lie now) with text[len - 1]
/// after it.  True when the pattern matches the whole of it ("accepting");
/// false when it does not, and then word->dead tells whether it never will,
/// whatever bytes follow.
bool regex_word_step(Regex* re, RegexWord* word, const char* text, int len);

/// The word reader's whole loop at once, over bytes at hand: how many bytes
/// of text[0..n) the word beginning at text[0] takes -- its first byte, then
/// each next byte while the longer text matches whole (regex_word_step
/// accepting), up to the first byte that makes it fail.  text[n] must be a
/// readable NUL.  -1 when these bytes cannot settle it: the word takes all
/// n of them (it may go on past them), or a byte or the pattern needs more
/// than the automaton.  *whole tells whether the word found matches whole,
/// which only a one-byte word can fail to do.
int regex_word_length(Regex* re, const char* text, int n, bool* whole);

/// Whether a match can take the ASCII byte c anywhere in it (a pattern with
/// back-references is taken to take any byte).
bool regex_may_take(const Regex* re, unsigned char c);

/// The text of an error code 0..16.
const char* regex_error_text(int code);
