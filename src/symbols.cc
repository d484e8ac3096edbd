#include "symbols.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "definition_check.h"
#include "diagnostics.h"
#include "short_bytes.h"
#include "symbol_storage.h"

// Name ownership: the records of one name share one copy of it, owned by the
// oldest record (the one whose `stack` is null).  A record that leaves the
// table while a call of it runs is cut loose from the older records (its
// `stack` becomes null) and holds a private copy, so "stack == nullptr" means
// "owns its name" for every record, in the table or not.

uint64_t symbol_word_filter[(1u << 16) / 64];
uint32_t symbol_body_epoch = 0;

namespace {

// Answers of symbol_find_entered_word for words of up to 16 bytes, kept by
// the low bits of their filter slot: the few names a program calls over and
// over keep their answers while the table stays as it is.
struct RememberedWord {
  uint64_t generation = 0;
  Symbol* sym = nullptr;
  int len = -1;
  char text[16];
};
constexpr unsigned kRememberedWords = 64;

struct Table {
  Symbol** buckets = nullptr;
  size_t bucket_count = 0;
  bool buckets_carved = false;  // the array lives in a storage block, not calloc's
  // Changes whenever a record is made or freed or a chain changes, which is
  // what a remembered answer depends on.
  uint64_t generation = 1;
  RememberedWord remembered[kRememberedWords];
  // The record push_pooled_text_macro made last and the link that points at
  // it, while no other change to the table has happened since.  A frozen
  // state lists names in table order, so the next name it pushes belongs
  // right after this one, or on top of it.
  Symbol* push_hint = nullptr;
  Symbol** push_hint_link = nullptr;
  size_t push_hint_bucket = 0;
  uint32_t last_body_id = 0;
  // The records that left the table while calls of them ran, until the
  // last of those calls frees them; only the running calls point at them.
  std::unordered_set<Symbol*> busy_deleted;
};
Table table;

static_assert(sizeof(Symbol) <= 64, "a large state holds one record per definition");

// A fresh number for the body just stored in sym.
inline void number_body(Symbol* sym) {
  if (++table.last_body_id == 0) {
    symbol_body_epoch++;
    table.last_body_id = 1;
  }
  sym->body_id = table.last_body_id;
  sym->flags &= ~SYMBOL_BODY_SUBSTITUTED;
}

// Where a name is or belongs in its chain: the link that points at its
// record, or at the first record ordered after it.
struct Place {
  Symbol** link;
  Symbol* sym;  // the name's record, or null
};

// Orders a record's name (up to its NUL) against a word of len bytes with
// no NUL among them as strcmp orders the word's NUL-terminated copy.
inline int compare_name(const Symbol* sym, const char* word, int len) {
  // The stored length covers every byte compared, and a name shorter than
  // the word (up to its NUL) is never equal to it.
  if (sym->name_len >= len && sym->name[len] == '\0' &&
      same_bytes(sym->name, word, static_cast<size_t>(len)))
    return 0;
  int cmp = strncmp(sym->name, word, static_cast<size_t>(len));
  return cmp != 0 ? cmp : 1;
}

// The one walk of a chain, from link on (the bucket, or a link within the
// chain that is known to come before the word).  Chains run from high hash
// to low, equal hashes in increasing name order; the walk stops at the
// first record not ordered before the word.
inline Place find_place_from(Symbol** link, const char* word, int len, uint64_t hash) {
  for (Symbol* sym = *link; sym; link = &sym->next, sym = sym->next) {
    if (sym->hash > hash) continue;
    if (sym->hash < hash) break;
    int cmp = compare_name(sym, word, len);
    if (cmp == 0) return {link, sym};
    if (cmp > 0) break;
  }
  return {link, nullptr};
}

inline Place find_place(const char* word, int len, uint64_t hash) {
  return find_place_from(&table.buckets[hash % table.bucket_count], word, len, hash);
}

inline void forget_push_hint() { table.push_hint = nullptr; }

void free_record(Symbol* sym) {
  table.generation++;
  sym->~Symbol();
  storage_free_record(sym);
}

// A fresh record in mem (type void, nothing pending, no flags).
inline Symbol* init_symbol(void* mem, uint64_t hash, char* name, int name_len) {
  Symbol* sym = new (mem) Symbol();
  table.generation++;
  sym->hash = hash;
  sym->name = name;
  sym->name_len = name_len;
  return sym;
}

Symbol* new_symbol(uint64_t hash, char* name, int name_len) {
  return init_symbol(storage_record(), hash, name, name_len);
}

// new_symbol with its own copy of the name.
inline Symbol* new_symbol_with_name(uint64_t hash, const char* name, int len) {
  char* copy;
  void* mem = storage_record_with_name(name, len, &copy);
  return init_symbol(mem, hash, copy, len);
}

// A fresh record on top of sym's stack, in sym's place in the chain.
[[gnu::always_inline]] inline Symbol* push_on(Place at) {
  Symbol* sym = at.sym;
  Symbol* fresh = new_symbol(sym->hash, sym->name, sym->name_len);
  fresh->stack = sym;
  fresh->flags = sym->flags & SYMBOL_TRACED;
  fresh->next = sym->next;
  sym->next = nullptr;
  *at.link = fresh;
  return fresh;
}

// A record of a new name, linked in at its place; the name's first key_len
// bytes (up to its NUL) enter the word filter.
[[gnu::always_inline]] inline Symbol* insert_new(Place at, uint64_t hash, const char* name, int len,
                                                 int key_len) {
  // No word is empty: an empty name needs no bit.
  if (key_len > 0) {
    unsigned slot = symbol_word_slot(reinterpret_cast<const unsigned char*>(name),
                                     static_cast<size_t>(key_len));
    symbol_word_filter[slot / 64] |= uint64_t{1} << (slot % 64);
  }
  Symbol* fresh = new_symbol_with_name(hash, name, len);
  fresh->next = *at.link;
  *at.link = fresh;
  return fresh;
}

void free_definition(Symbol* sym) {
  if (sym->value.type == TD_TEXT && !(sym->flags & SYMBOL_POOLED_BODY))
    free(const_cast<char*>(sym->value.text));
  sym->flags &= ~SYMBOL_POOLED_BODY;
  sym->value = SymbolValue();
}

// A busy record that left the table, kept until its last call ends.
void mark_deleted(Symbol* sym) {
  sym->flags |= SYMBOL_DELETED;
  table.busy_deleted.insert(sym);
}

// Frees an idle record that has left the chain, or marks a busy one deleted
// with a name of its own.  `shared` tells whether older records still use
// the name this record points at.
void drop_record(Symbol* sym, bool shared) {
  if (sym->pending > 0) {
    if (shared) sym->name = storage_copy_name(sym->name, sym->name_len);
    sym->stack = nullptr;
    mark_deleted(sym);
    return;
  }
  if (sym->deleted()) table.busy_deleted.erase(sym);
  if (!shared) storage_free_name(sym->name, sym->name_len);
  free_definition(sym);
  free_record(sym);
}

// Drops a whole definition stack, newest first.
void drop_stack(Symbol* top) {
  while (top) {
    Symbol* older = top->stack;
    drop_record(top, older != nullptr);
    top = older;
  }
}

}  // namespace

void create_symbol_table(size_t count) {
  if (count == 0 || count > SIZE_MAX / sizeof(Symbol*)) memory_exhausted();
  // A second table (tests build one per case) replaces an emptied first one.
  if (!table.buckets_carved) free(table.buckets);
  table.buckets_carved = false;
  table.generation++;
  forget_push_hint();
  table.buckets = static_cast<Symbol**>(calloc(count, sizeof(Symbol*)));
  if (!table.buckets) memory_exhausted();
  table.bucket_count = count;
}

Symbol* symbol_lookup(const char* name, int len, SymbolLookupMode mode) {
  int key_len = static_cast<int>(strlen(name));
  // Find mode takes no remembered answer, so that the word lookups have
  // the plain walk to be compared with.
  if (mode == SYMBOL_FIND && key_len > 0 &&
      !symbol_word_entered(symbol_word_slot(reinterpret_cast<const unsigned char*>(name),
                                            static_cast<size_t>(key_len))))
    return nullptr;
  uint64_t hash = symbol_hash(name, static_cast<size_t>(key_len));
  Place at = find_place(name, key_len, hash);
  Symbol* sym = at.sym;
  if (mode == SYMBOL_FIND) return sym;
  table.generation++;
  forget_push_hint();

  switch (mode) {
    case SYMBOL_INSERT:
      if (!sym) return insert_new(at, hash, name, len, key_len);
      if (sym->pending == 0) return sym;
      {
        // A call of the old definition is running: it keeps its record, and
        // the name gets a fresh one in the same place of the chain.
        Symbol* fresh = new_symbol(hash, sym->name, sym->name_len);
        fresh->stack = sym->stack;
        fresh->flags = sym->flags & SYMBOL_TRACED;
        fresh->next = sym->next;
        *at.link = fresh;
        sym->name = storage_copy_name(sym->name, sym->name_len);
        sym->stack = nullptr;
        sym->next = nullptr;
        mark_deleted(sym);
        return fresh;
      }

    case SYMBOL_PUSH:
      return sym ? push_on(at) : insert_new(at, hash, name, len, key_len);

    case SYMBOL_REMOVE:
    case SYMBOL_POP:
      if (!sym) return nullptr;
      *at.link = sym->next;
      sym->next = nullptr;
      if (mode == SYMBOL_POP && sym->stack) {
        Symbol* older = sym->stack;
        older->next = *at.link;
        *at.link = older;
        older->flags = (older->flags & ~SYMBOL_TRACED) | (sym->flags & SYMBOL_TRACED);
        drop_record(sym, true);
        return nullptr;
      }
      {
        bool traced = sym->traced();
        drop_stack(sym);
        if (traced) {
          // Tracing belongs to the name, so it outlives the definitions.
          Symbol* holder = new_symbol(hash, storage_copy_name(name, len), len);
          holder->flags = SYMBOL_TRACED;
          holder->next = *at.link;
          *at.link = holder;
        }
      }
      return nullptr;

    default:
      internal_error("invalid mode to symbol_lookup ()");
  }
}

namespace {

// The lookup behind a remembered answer that did not hold; r (if any)
// receives the new answer.
[[gnu::noinline]] Symbol* find_and_remember(const char* word, int len, RememberedWord* r) {
  Symbol* sym = find_place(word, len, symbol_hash(word, static_cast<size_t>(len))).sym;
  if (r) {
    memcpy(r->text, word, static_cast<size_t>(len));
    r->len = len;
    r->generation = table.generation;
    r->sym = sym;
  }
  return sym;
}

}  // namespace

Symbol* symbol_find_entered_word(const char* word, int len, unsigned slot) {
  if (len > 16) return find_and_remember(word, len, nullptr);
  RememberedWord* r = &table.remembered[slot % kRememberedWords];
  if (r->len == len && r->generation == table.generation &&
      same_short_bytes(r->text, word, static_cast<size_t>(len)))
    return r->sym;
  return find_and_remember(word, len, r);
}

void release_symbol(Symbol* sym) {
  forget_push_hint();
  if (sym->pending > 0) {
    if (sym->stack) sym->name = storage_copy_name(sym->name, sym->name_len);
    sym->stack = nullptr;
    mark_deleted(sym);
    return;
  }
  drop_record(sym, sym->stack != nullptr);
}

void for_each_symbol(void (*visitor)(Symbol* sym, void* data), void* data) {
  for (size_t i = 0; i < table.bucket_count; i++) {
    Symbol* sym = table.buckets[i];
    while (sym) {
      Symbol* next = sym->next;  // the visitor may remove sym
      visitor(sym, data);
      sym = next;
    }
  }
}

void define_text_macro(const char* name, int name_len, const char* text,
                       size_t text_len, SymbolLookupMode mode) {
  char* body = static_cast<char*>(xmalloc(text_len + 1));
  if (text_len) memcpy(body, text, text_len);
  body[text_len] = '\0';
  int stored_len;
  if (text_len > static_cast<size_t>(INT_MAX)) {
    report_warning("truncating macro `%s' definition to INT_MAX bytes", name);
    stored_len = INT_MAX;
  } else {
    stored_len = static_cast<int>(text_len);
  }

  Symbol* sym = symbol_lookup(name, name_len, mode);
  free_definition(sym);
  sym->value.type = TD_TEXT;
  sym->value.text = body;
  sym->value.len = stored_len;
  number_body(sym);
  sym->flags &= ~(SYMBOL_TAKES_BUILTIN_ARGS | SYMBOL_NEEDS_OPEN_PAREN | SYMBOL_TEXT_RESULT);

  if (text && sequence_check_on()) check_definition(sym->name, body, stored_len);
}

void clear_definition(Symbol* sym) { free_definition(sym); }

void push_pooled_text_macro(const char* name, int name_len, const char* text, int text_len) {
  uint64_t hash = symbol_hash(name, static_cast<size_t>(name_len));
  size_t bucket = hash % table.bucket_count;
  Place at{&table.buckets[bucket], nullptr};
  // The walk may start at the hint when it is in the same chain and ordered
  // before the name, or is the name itself, as it always is in table order.
  Symbol* hint = table.push_hint;
  if (hint && bucket == table.push_hint_bucket && hint->hash >= hash) {
    int cmp = hint->hash > hash ? -1 : compare_name(hint, name, name_len);
    if (cmp < 0) at.link = &hint->next;
    if (cmp == 0) at = {table.push_hint_link, hint};
  }
  if (!at.sym) at = find_place_from(at.link, name, name_len, hash);
  Symbol* sym = at.sym ? push_on(at) : insert_new(at, hash, name, name_len, name_len);
  table.push_hint = sym;
  table.push_hint_link = at.link;
  table.push_hint_bucket = bucket;
  char* body = storage_text(static_cast<size_t>(text_len) + 1);
  memcpy(body, text, static_cast<size_t>(text_len));
  body[text_len] = '\0';
  sym->value.type = TD_TEXT;
  sym->value.text = body;
  sym->value.len = text_len;
  number_body(sym);
  sym->flags |= SYMBOL_POOLED_BODY;  // a fresh record: no call flags to clear
  if (sequence_check_on()) check_definition(sym->name, body, text_len);
}

void expect_symbol_bytes(size_t bytes) {
  // So many names touch most of the bucket array, which on small pages
  // costs a fault per 512 buckets; moved to the front of a huge-page block
  // it shares that block with the first records.  Only an array no record
  // was ever linked into moves: it is all null, and reading the untouched
  // old one would fault its pages in after all.
  size_t array_bytes = table.bucket_count * sizeof(Symbol*);
  void* moved = storage_expect_bytes(bytes, table.buckets_carved ? SIZE_MAX : array_bytes);
  if (!moved) return;
  free(table.buckets);
  table.buckets = static_cast<Symbol**>(moved);
  table.buckets_carved = true;
  forget_push_hint();  // its link may point into the old array
}

void symbols_reset_for_testing() {
  for (size_t i = 0; i < table.bucket_count; i++) {
    for (Symbol* sym = table.buckets[i]; sym;) {
      Symbol* next = sym->next;
      // A run ended by exit() inside a call leaves records marked as in use.
      for (Symbol* s = sym; s; s = s->stack) s->pending = 0;
      drop_stack(sym);
      sym = next;
    }
  }
  // A run ended by exit() inside calls leaves their deleted records behind.
  for (Symbol* sym : table.busy_deleted) free_definition(sym);
  if (!table.buckets_carved) free(table.buckets);
  table = Table();
  memset(symbol_word_filter, 0, sizeof symbol_word_filter);
  symbol_body_epoch++;  // the numbers start again
}
