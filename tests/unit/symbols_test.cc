// The symbol table: hashing, chain order, the lookup modes, definition
// stacks, the traced flag of a name, and the lifetime of records whose calls
// are still running when the name changes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "symbols.h"

namespace {

int len_of(const char* s) { return static_cast<int>(strlen(s)); }
// The hash of a name up to its first NUL, as symbol_lookup takes it.
uint64_t hash_of(const char* name) { return symbol_hash(name, strlen(name)); }

Symbol* find(const char* name) { return symbol_lookup(name, len_of(name), SYMBOL_FIND); }
void define(const char* name, const char* text, SymbolLookupMode mode = SYMBOL_INSERT) {
  define_text_macro(name, len_of(name), text, text ? strlen(text) : 0, mode);
}
std::string body_of(const Symbol* sym) {
  if (sym->value.type != TD_TEXT) return "<void>";
  return std::string(sym->value.text, sym->value.len);
}
std::string body(const char* name) {
  Symbol* sym = find(name);
  return sym ? body_of(sym) : "<undefined>";
}

void collect_name(Symbol* sym, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back(sym->name);
}
std::vector<std::string> names_in_table_order() {
  std::vector<std::string> names;
  for_each_symbol(collect_name, &names);
  return names;
}

void remove_untraced(Symbol* sym, void*) {
  sym->flags &= ~SYMBOL_TRACED;
  symbol_lookup(sym->name, sym->name_len, SYMBOL_REMOVE);
}

class SymbolTable : public ::testing::Test {
 protected:
  void SetUp() override { create_symbol_table(65537); }
  // Leaves nothing behind, so leak checkers see every record freed.
  void TearDown() override {
    for_each_symbol(remove_untraced, nullptr);
    EXPECT_TRUE(names_in_table_order().empty());
  }
};

TEST(SymbolHash, RotatesLeftBySevenAndAddsUnsignedBytes) {
  struct {
    const char* name;
    uint64_t hash;
  } cases[] = {
      {"", 0},
      {"ab", 12514},
      {"define", 3463301461861ull},
      {"__unix__", 53902109833048031ull},
      {"\xff", 255},                  // bytes count as unsigned
      {"\x80" "a", 128 * 128 + 97},
      {"ab\0cd", 12514},              // a NUL ends the name
  };
  for (const auto& c : cases) EXPECT_EQ(hash_of(c.name), c.hash) << c.name;
  EXPECT_EQ(hash_of("define") % 65537, 7601u);
  EXPECT_EQ(hash_of("__unix__") % 65537, 49553u);
  // Long names wrap around: the bits rotated out come back at the bottom.
  uint64_t h = 0;
  for (const char* p = "a_rather_long_macro_name"; *p; p++) h = ((h << 7) | (h >> 57)) + *p;
  EXPECT_EQ(hash_of("a_rather_long_macro_name"), h);
}

TEST_F(SymbolTable, FindNeverCreates) {
  EXPECT_EQ(find("nothing"), nullptr);
  EXPECT_TRUE(names_in_table_order().empty());
  // Removing or popping an unknown name changes nothing either.
  EXPECT_EQ(symbol_lookup("nothing", 7, SYMBOL_REMOVE), nullptr);
  EXPECT_EQ(symbol_lookup("nothing", 7, SYMBOL_POP), nullptr);
  EXPECT_TRUE(names_in_table_order().empty());
}

TEST_F(SymbolTable, InsertReturnsTheSameRecordAndDefineReplacesTheTop) {
  Symbol* a = symbol_lookup("foo", 3, SYMBOL_INSERT);
  EXPECT_EQ(a->value.type, TD_VOID);
  EXPECT_EQ(symbol_lookup("foo", 3, SYMBOL_INSERT), a);
  define("foo", "one");
  define("foo", "two");
  EXPECT_EQ(find("foo"), a);
  EXPECT_EQ(body("foo"), "two");
  EXPECT_EQ(a->stack, nullptr);
  // The length given with a name is only used to copy it.
  EXPECT_EQ(symbol_lookup("foo", 3, SYMBOL_FIND), symbol_lookup("foo\0x", 5, SYMBOL_FIND));
}

TEST_F(SymbolTable, PushAndPopWalkTheDefinitionStack) {
  define("x", "first");
  define("x", "second", SYMBOL_PUSH);
  define("x", "third", SYMBOL_PUSH);
  Symbol* top = find("x");
  ASSERT_NE(top->stack, nullptr);
  EXPECT_EQ(top->name, top->stack->name);  // one shared copy of the name
  EXPECT_EQ(body("x"), "third");
  symbol_lookup("x", 1, SYMBOL_POP);
  EXPECT_EQ(body("x"), "second");
  symbol_lookup("x", 1, SYMBOL_POP);
  EXPECT_EQ(body("x"), "first");
  symbol_lookup("x", 1, SYMBOL_POP);  // the last one: as undefine
  EXPECT_EQ(find("x"), nullptr);

  define("y", "a", SYMBOL_PUSH);  // push of a new name is an insert
  define("y", "b", SYMBOL_PUSH);
  symbol_lookup("y", 1, SYMBOL_REMOVE);  // remove drops the whole stack
  EXPECT_EQ(find("y"), nullptr);
}

TEST_F(SymbolTable, TextDefinitionsClearTheCallFlags) {
  Symbol* sym = symbol_lookup("len", 3, SYMBOL_INSERT);
  sym->value.type = TD_BUILTIN;
  sym->flags |= SYMBOL_TAKES_BUILTIN_ARGS | SYMBOL_NEEDS_OPEN_PAREN | SYMBOL_TRACED;
  define("len", "x");
  EXPECT_FALSE(sym->takes_builtin_args());
  EXPECT_FALSE(sym->needs_open_paren());
  EXPECT_TRUE(sym->traced());
  // No text stands for the empty text.
  define("empty", nullptr);
  EXPECT_EQ(body("empty"), "");
  EXPECT_STREQ(find("empty")->value.text, "");
  // Bytes after a NUL are kept with the stored length.
  define_text_macro("nul", 3, "a\0b", 3, SYMBOL_INSERT);
  EXPECT_EQ(body("nul"), std::string("a\0b", 3));
}

TEST_F(SymbolTable, TracedBelongsToTheName) {
  // traceon before a definition leaves a void placeholder that a define fills.
  Symbol* holder = symbol_lookup("t", 1, SYMBOL_INSERT);
  holder->flags |= SYMBOL_TRACED;
  define("t", "v1");
  EXPECT_EQ(find("t"), holder);
  EXPECT_TRUE(find("t")->traced());

  define("t", "v2", SYMBOL_PUSH);  // pushing copies it to the new top
  EXPECT_TRUE(find("t")->traced());
  find("t")->flags &= ~SYMBOL_TRACED;  // traceoff on the top only
  symbol_lookup("t", 1, SYMBOL_POP);   // popping hands the top's value down
  EXPECT_FALSE(find("t")->traced());
  find("t")->flags |= SYMBOL_TRACED;

  symbol_lookup("t", 1, SYMBOL_REMOVE);  // undefine keeps a traced placeholder
  ASSERT_NE(find("t"), nullptr);
  EXPECT_EQ(find("t")->value.type, TD_VOID);
  EXPECT_TRUE(find("t")->traced());
  define("t", "v3");
  EXPECT_TRUE(find("t")->traced());
  EXPECT_EQ(body("t"), "v3");

  symbol_lookup("t", 1, SYMBOL_POP);  // pop of the only definition: as remove
  ASSERT_NE(find("t"), nullptr);
  EXPECT_TRUE(find("t")->traced());
  EXPECT_EQ(find("t")->value.type, TD_VOID);
}

// With one bucket every name shares the chain: it must stay ordered by hash
// from high to low, equal hashes by name, whatever the insertion order.
TEST_F(SymbolTable, SingleBucketChainStaysOrdered) {
  create_symbol_table(1);
  // "ab" and "`\xe2" have the same hash (96*128 + 226 == 97*128 + 98).
  ASSERT_EQ(hash_of("ab"), hash_of("`\xe2"));
  const char* names[] = {"ab", "z", "define", "`\xe2", "a", "__unix__", "zz", "b"};
  for (const char* n : names) define(n, n);
  for (const char* n : names) EXPECT_EQ(body(n), n) << n;

  std::vector<std::string> order = names_in_table_order();
  ASSERT_EQ(order.size(), std::size(names));
  for (size_t i = 1; i < order.size(); i++) {
    uint64_t prev = hash_of(order[i - 1].c_str()), cur = hash_of(order[i].c_str());
    EXPECT_GE(prev, cur);
    if (prev == cur) {
      EXPECT_LT(order[i - 1], order[i]);
    }
  }
  EXPECT_EQ(order.front(), "__unix__");
  // The colliding pair, in strcmp order.
  auto at = std::find(order.begin(), order.end(), "`\xe2");
  ASSERT_NE(at, order.end());
  EXPECT_EQ(*(at + 1), "ab");

  // Removing from the middle of the chain leaves the rest reachable.
  symbol_lookup("define", 6, SYMBOL_REMOVE);
  symbol_lookup("`\xe2", 2, SYMBOL_REMOVE);
  EXPECT_EQ(find("define"), nullptr);
  for (const char* n : {"ab", "z", "a", "__unix__", "zz", "b"}) EXPECT_EQ(body(n), n) << n;
}

void remove_every_other(Symbol* sym, void* data) {
  int* count = static_cast<int*>(data);
  if ((*count)++ % 2 == 0) symbol_lookup(sym->name, sym->name_len, SYMBOL_REMOVE);
}

TEST_F(SymbolTable, VisitorMayRemoveTheRecordItIsGiven) {
  create_symbol_table(3);
  for (const char* n : {"a", "b", "c", "d", "e", "f", "g"}) define(n, "x");
  int count = 0;
  for_each_symbol(remove_every_other, &count);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(names_in_table_order().size(), 3u);
}

// A running call keeps its record through every kind of redefinition; the
// record is freed when the call ends (leak checkers see the rest).
TEST_F(SymbolTable, RedefinitionDuringACallLeavesTheRunningRecordIntact) {
  define("m", "old");
  Symbol* running = find("m");
  running->pending = 1;
  define("m", "new");
  Symbol* fresh = find("m");
  ASSERT_NE(fresh, running);
  EXPECT_TRUE(running->deleted());
  EXPECT_FALSE(fresh->deleted());
  EXPECT_STREQ(running->value.text, "old");
  EXPECT_STREQ(running->name, "m");
  EXPECT_NE(running->name, fresh->name);  // a private copy of the name
  EXPECT_EQ(body("m"), "new");
  running->pending = 0;
  release_symbol(running);
}

TEST_F(SymbolTable, RemoveAndPopDuringACallDeferTheRelease) {
  define("r", "bottom");
  define("r", "top", SYMBOL_PUSH);
  Symbol* top = find("r");
  Symbol* bottom = top->stack;
  top->pending = 2;  // a recursive call of the top is running
  bottom->pending = 1;
  symbol_lookup("r", 1, SYMBOL_REMOVE);
  EXPECT_EQ(find("r"), nullptr);
  ASSERT_TRUE(top->deleted());
  ASSERT_TRUE(bottom->deleted());
  EXPECT_STREQ(top->name, "r");
  EXPECT_STREQ(bottom->name, "r");
  EXPECT_NE(top->name, bottom->name);
  top->pending--;  // the inner call ends; the outer still needs the record
  release_symbol(top);
  EXPECT_STREQ(top->value.text, "top");
  top->pending--;
  release_symbol(top);
  bottom->pending = 0;
  release_symbol(bottom);

  define("p", "below");
  define("p", "above", SYMBOL_PUSH);
  Symbol* above = find("p");
  above->pending = 1;
  symbol_lookup("p", 1, SYMBOL_POP);
  EXPECT_EQ(body("p"), "below");
  EXPECT_TRUE(above->deleted());
  EXPECT_STREQ(above->value.text, "above");
  // The name survives for the running call even after the rest goes.
  symbol_lookup("p", 1, SYMBOL_REMOVE);
  EXPECT_STREQ(above->name, "p");
  above->pending = 0;
  release_symbol(above);
}

// Freed records and name copies are reused; reuse must never hand out the
// storage of a record whose call still runs, nor mix up names whose lengths
// straddle the size steps of the name storage (long names included).
TEST_F(SymbolTable, ReusedStorageLeavesRunningRecordsAndOtherNamesIntact) {
  auto name_of = [](int len, char fill) { return std::string(static_cast<size_t>(len), fill); };
  define("busy", "still running");
  Symbol* busy = find("busy");
  busy->pending = 1;
  symbol_lookup("busy", 4, SYMBOL_REMOVE);
  ASSERT_TRUE(busy->deleted());

  for (int round = 0; round < 3; round++) {
    char fill = static_cast<char>('a' + round);
    for (int len = 1; len <= 140; len++) {
      std::string name = name_of(len, fill);
      define(name.c_str(), name.c_str());
      define(name.c_str(), "pushed", SYMBOL_PUSH);
    }
    for (int len = 1; len <= 140; len++) {
      std::string name = name_of(len, fill);
      Symbol* sym = find(name.c_str());
      ASSERT_NE(sym, nullptr) << len;
      EXPECT_EQ(sym->name, name);
      EXPECT_EQ(sym->name_len, len);
      ASSERT_NE(sym->stack, nullptr);
      EXPECT_EQ(sym->stack->value.text, name);
      EXPECT_EQ(sym->stack->name, sym->name);  // one shared copy
    }
    // Free every other one, so the next round reuses scattered slots.
    for (int len = 1 + round % 2; len <= 140; len += 2) {
      std::string name = name_of(len, fill);
      symbol_lookup(name.c_str(), len, SYMBOL_REMOVE);
      EXPECT_EQ(find(name.c_str()), nullptr);
    }
    EXPECT_STREQ(busy->name, "busy");
    EXPECT_STREQ(busy->value.text, "still running");
  }
  busy->pending = 0;
  release_symbol(busy);
}

// The frozen-state reader defines texts through push_pooled_text_macro:
// pushed in the order a frozen file lists them (table order, each stack
// oldest first, where the table starts each walk at the record it pushed
// last) or in any other order, they must build the table define_text_macro
// builds.
struct Definition {
  std::string name;
  std::string text;
};

void collect_stack_oldest_first(Symbol* top, void* data) {
  auto* out = static_cast<std::vector<Definition>*>(data);
  std::vector<Definition> stack;
  for (Symbol* s = top; s; s = s->stack) stack.push_back({s->name, body_of(s)});
  out->insert(out->end(), stack.rbegin(), stack.rend());
}
std::vector<Definition> frozen_order() {
  std::vector<Definition> defs;
  for_each_symbol(collect_stack_oldest_first, &defs);
  return defs;
}
void push_pooled(const Definition& d) {
  push_pooled_text_macro(d.name.data(), len_of(d.name.c_str()), d.text.data(),
                         static_cast<int>(d.text.size()));
}
bool operator==(const Definition& a, const Definition& b) {
  return a.name == b.name && a.text == b.text;
}

TEST_F(SymbolTable, PooledTextsBuildTheSameTableInAnyOrder) {
  for (size_t buckets : {size_t{1}, size_t{7}, size_t{65537}}) {
    create_symbol_table(buckets);
    // Stacks of several heights, names of colliding hashes ("ab" and
    // "`\xe2"), the empty name and the empty text.
    std::vector<Definition> source;
    for (int i = 0; i < 300; i++) {
      std::string name = "m" + std::to_string(i % 97);
      source.push_back({name, "body " + std::to_string(i) + std::string(static_cast<size_t>(i % 13), '+')});
    }
    for (const char* n : {"ab", "`\xe2", "", "ab"}) source.push_back({n, ""});
    for (const auto& d : source) define(d.name.c_str(), d.text.c_str(), SYMBOL_PUSH);
    std::vector<Definition> want = frozen_order();
    std::vector<std::string> want_names = names_in_table_order();
    for_each_symbol(remove_untraced, nullptr);

    // By name instead: each stack still oldest first, the names in another
    // order than the chains'.
    std::vector<Definition> by_name = want;
    std::stable_sort(by_name.begin(), by_name.end(),
                     [](const Definition& a, const Definition& b) { return a.name < b.name; });
    for (const auto* order : {&want, &by_name}) {
      for (const auto& d : *order) push_pooled(d);
      EXPECT_EQ(names_in_table_order(), want_names) << buckets;
      EXPECT_TRUE(frozen_order() == want) << buckets;
      for_each_symbol(remove_untraced, nullptr);
    }
  }
}

// A pooled text is never handed to free(): replacing, stacking over,
// popping and removing it, also while a call of it runs, must go through the
// table (a sanitizer build reports any free() of pool storage).
TEST_F(SymbolTable, PooledTextsAreReplacedPoppedAndRemovedThroughTheTable) {
  push_pooled({"x", "loaded"});
  EXPECT_EQ(body("x"), "loaded");
  define("x", "defined");
  EXPECT_EQ(body("x"), "defined");

  push_pooled({"y", "lower"});
  push_pooled({"y", "upper"});
  define("y", "pushed", SYMBOL_PUSH);
  symbol_lookup("y", 1, SYMBOL_POP);
  EXPECT_EQ(body("y"), "upper");
  symbol_lookup("y", 1, SYMBOL_POP);
  EXPECT_EQ(body("y"), "lower");
  clear_definition(find("y"));  // as a builtin definition replaces it
  EXPECT_EQ(body("y"), "<void>");

  push_pooled({"z", "bottom"});
  push_pooled({"z", "top"});
  symbol_lookup("z", 1, SYMBOL_REMOVE);
  EXPECT_EQ(find("z"), nullptr);

  // A running call of a loaded body keeps it through define, pop and remove.
  push_pooled({"r", "below"});
  push_pooled({"r", "running"});
  Symbol* running = find("r");
  running->pending = 1;
  define("r", "replaced");
  EXPECT_EQ(body("r"), "replaced");
  EXPECT_STREQ(running->value.text, "running");
  symbol_lookup("r", 1, SYMBOL_POP);
  EXPECT_EQ(body("r"), "below");
  symbol_lookup("r", 1, SYMBOL_REMOVE);
  EXPECT_STREQ(running->value.text, "running");
  running->pending = 0;
  release_symbol(running);

  // Pushes after other changes to the table do not trust a stale start.
  create_symbol_table(1);
  push_pooled({"b", "1"});
  symbol_lookup("b", 1, SYMBOL_REMOVE);
  push_pooled({"a", "2"});
  push_pooled({"c", "3"});
  symbol_lookup("c", 1, SYMBOL_POP);
  push_pooled({"c", "4"});
  EXPECT_EQ(body("a"), "2");
  EXPECT_EQ(body("b"), "<undefined>");
  EXPECT_EQ(body("c"), "4");
  EXPECT_EQ(names_in_table_order().size(), 2u);
}

TEST(SymbolTableDeath, BadModeAndBadSize) {
  create_symbol_table(7);
  EXPECT_DEATH(symbol_lookup("x", 1, static_cast<SymbolLookupMode>(9)),
               "INTERNAL ERROR: invalid mode to symbol_lookup \\(\\)");
  EXPECT_EXIT(create_symbol_table(0), ::testing::ExitedWithCode(1), "memory exhausted");
}

}  // namespace

namespace {

// The bulk scans look words up with the word filter and
// symbol_find_entered_word, which remembers answers: both must agree with
// find mode through every change of the table.
Symbol* find_word(const std::string& w) {
  int len = static_cast<int>(w.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(w.data());
  unsigned slot = symbol_word_slot(p, w.size());
  Symbol* found = symbol_find_entered_word(w.data(), len, slot);
  if (!symbol_word_entered(slot)) {
    EXPECT_EQ(found, nullptr) << w << " passed no filter";
  }
  return found;
}

TEST_F(SymbolTable, WordLookupAgreesWithFindModeThroughChanges) {
  // Words that share length and end bytes, prefixes and extensions, a name
  // cut short by a NUL byte, and a name longer than the remembered words.
  const std::string names[] = {"abc", "axc", "ab", "abcd", "long_name_of_seventeen",
                               std::string("nul\0tail", 8)};
  const std::string words[] = {"abc", "axc", "ab", "abcd", "abcde", "a", "nul", "nult",
                               "long_name_of_seventeen", "long_name_of_seventeem"};
  auto check_all = [&](const char* stage) {
    for (const std::string& w : words) {
      EXPECT_EQ(find_word(w), find(w.c_str())) << stage << ": " << w;
      EXPECT_EQ(find_word(w), find(w.c_str())) << stage << " (again): " << w;
    }
  };
  check_all("empty table");
  for (const std::string& n : names)
    define_text_macro(n.data(), static_cast<int>(n.size()), "v", 1, SYMBOL_INSERT);
  check_all("defined");
  ASSERT_NE(find_word("nul"), nullptr);

  // Each change follows a lookup of the word it affects, so that a
  // remembered answer would be stale.
  Symbol* bottom = find_word("abc");
  define("abc", "pushed", SYMBOL_PUSH);
  Symbol* top = find_word("abc");
  EXPECT_NE(top, bottom);
  check_all("pushed");
  EXPECT_EQ(find_word("abc"), top);
  symbol_lookup("abc", 3, SYMBOL_POP);
  EXPECT_EQ(find_word("abc"), bottom);
  check_all("popped");

  // A redefinition while a call runs gives the name a fresh record.
  Symbol* running = find_word("axc");
  running->pending = 1;
  define("axc", "new");
  check_all("redefined during a call");
  EXPECT_NE(find_word("axc"), running);
  running->pending = 0;
  release_symbol(running);
  // Removed during a call: the record leaves the chain but is not freed.
  running = find_word("axc");
  running->pending = 1;
  symbol_lookup("axc", 3, SYMBOL_REMOVE);
  EXPECT_EQ(find_word("axc"), nullptr);
  running->pending = 0;
  release_symbol(running);

  for (const char* gone : {"abc", "ab", "long_name_of_seventeen"}) {
    ASSERT_NE(find_word(gone), nullptr);
    symbol_lookup(gone, len_of(gone), SYMBOL_REMOVE);
    EXPECT_EQ(find_word(gone), nullptr) << gone;
  }
  check_all("removed");
}

}  // namespace
