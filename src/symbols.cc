#include "symbols.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "definition_check.h"
#include "diagnostics.h"
#include "short_bytes.h"

// Name ownership: the records of one name share one copy of it, owned by the
// oldest record (the one whose `stack` is null).  A record that leaves the
// table while a call of it runs is cut loose from the older records (its
// `stack` becomes null) and holds a private copy, so "stack == nullptr" means
// "owns its name" for every record, in the table or not.

namespace {

Symbol** buckets = nullptr;
size_t bucket_count = 0;
bool buckets_carved = false;  // the array lives in a carve block, not calloc's

// The record symbol_push_word returned last, its bucket and the link that
// points at it, while no other change to the table has happened since.  A
// frozen state lists names in table order, so the next name it pushes
// belongs right after this one, or on top of it.
Symbol* push_hint = nullptr;
size_t push_hint_bucket = 0;
Symbol** push_hint_link = nullptr;

inline void forget_push_hint() { push_hint = nullptr; }

// Most words a program reads name no macro.  A bit per hash slot, set for
// every name ever entered, lets find mode answer them without the division
// and the bucket load.  Bits are never cleared: a stale one only costs the
// ordinary lookup.
constexpr int kFilterBits = 16;
uint64_t name_filter[(1u << kFilterBits) / 64];

inline unsigned filter_slot(uint64_t hash) {
  return static_cast<unsigned>((hash * 0x9E3779B97F4A7C15ull) >> (64 - kFilterBits));
}
inline bool maybe_entered(uint64_t hash) {
  unsigned slot = filter_slot(hash);
  return name_filter[slot / 64] >> (slot % 64) & 1;
}

// Changes whenever a record is made or freed or a chain changes, which is
// what a remembered lookup depends on.
uint64_t table_generation = 1;
// Answers of symbol_find_entered_word for words of up to 16 bytes, by the
// low bits of their filter slot: the few names a program calls over and
// over keep their answers.
struct RememberedWord {
  uint64_t generation = 0;
  Symbol* sym = nullptr;
  int len = -1;
  char text[16];
};
constexpr unsigned kRememberedWords = 64;
RememberedWord remembered_words[kRememberedWords];

// Records and name copies are small, numerous and freed in no useful order,
// so they come from blocks carved here rather than one library allocation
// each: loading a large state is then a pointer bump per record instead of a
// malloc.  Freed records and names go to free lists and are reused; records
// are never moved, so pointers held by running calls stay valid.  The blocks
// live until the process ends, as the bucket array does.  Texts loaded from
// a frozen state come from the same blocks and are never reused: a text
// replaced later leaves its bytes unused, at most the size of the state.
//
// Blocks grow from 64 KiB to 2 MiB.  Memory touched for the first time is
// the largest cost of loading a large state, and far less of it per byte in
// huge pages, so the big blocks are aligned for, and offered as, huge pages.
constexpr size_t kFirstCarveBlock = size_t{1} << 16;
constexpr size_t kLargestCarveBlock = size_t{1} << 21;
size_t carve_block_size = kFirstCarveBlock;
void* carve_blocks = nullptr;  // chained through their first word

void* new_carve_block(size_t size) {
  void* block = nullptr;
  if (posix_memalign(&block, size, size) != 0) memory_exhausted();
#ifdef MADV_HUGEPAGE
  if (size == kLargestCarveBlock) madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

// The current block serves two kinds of storage from its two ends: records
// and names from the bottom, in multiples of 8 bytes, and pooled texts from
// the top, byte to byte; so only one block at a time is partly used.
char* carve_low = nullptr;  // the free space of the current block
size_t carve_left = 0;

[[gnu::noinline]] void new_current_block() {
  void** block = static_cast<void**>(new_carve_block(carve_block_size));
  *block = carve_blocks;
  carve_blocks = block;
  carve_low = reinterpret_cast<char*>(block) + 16;
  carve_left = carve_block_size - 16;
  if (carve_block_size < kLargestCarveBlock) carve_block_size *= 2;
}

// n is far below the block size: at most kPooledTextLimit, except for the
// bucket array, which is carved from a fresh block.
inline void* carve(size_t n) {
  if (n > carve_left) new_current_block();
  void* p = carve_low;
  carve_low += n;
  carve_left -= n;
  return p;
}

inline char* carve_text(size_t n) {
  if (n > carve_left) new_current_block();
  carve_left -= n;
  return carve_low + carve_left;
}

static_assert(kPooledTextLimit < kFirstCarveBlock / 4,
              "a block's unusable tail stays small");

// A freed record or name slot is reused through its first bytes.
struct FreeSlot {
  FreeSlot* next;
};
FreeSlot* free_records = nullptr;
static_assert(sizeof(Symbol) % alignof(Symbol) == 0 && alignof(Symbol) <= 16);

// Name copies in slots of multiples of kNameGrain bytes (the NUL included);
// longer names are left to the library.
constexpr size_t kNameGrain = 8;
constexpr size_t kNameClasses = 16;
FreeSlot* free_names[kNameClasses];

inline size_t name_class(int len) { return (static_cast<size_t>(len) + kNameGrain) / kNameGrain - 1; }

char* copy_name(const char* name, int len) {
  size_t cls = name_class(len);
  if (cls >= kNameClasses) return xmemdup0(name, static_cast<size_t>(len));
  char* copy;
  if (free_names[cls]) {
    copy = reinterpret_cast<char*>(free_names[cls]);
    free_names[cls] = free_names[cls]->next;
  } else {
    copy = static_cast<char*>(carve((cls + 1) * kNameGrain));
  }
  memcpy(copy, name, static_cast<size_t>(len));
  copy[len] = '\0';
  return copy;
}

void free_name(char* name, int len) {
  size_t cls = name_class(len);
  if (cls >= kNameClasses) {
    free(name);
    return;
  }
  FreeSlot* slot = reinterpret_cast<FreeSlot*>(name);
  slot->next = free_names[cls];
  free_names[cls] = slot;
}

void free_record(Symbol* sym) {
  table_generation++;
  sym->~Symbol();
  FreeSlot* slot = reinterpret_cast<FreeSlot*>(sym);
  slot->next = free_records;
  free_records = slot;
}

// A fresh record in mem (type void, nothing pending, no flags) whose hash
// enters the name filter.
inline Symbol* init_symbol(void* mem, uint64_t hash, char* name, int name_len) {
  Symbol* sym = new (mem) Symbol();
  table_generation++;
  sym->hash = hash;
  unsigned slot = filter_slot(hash);
  name_filter[slot / 64] |= uint64_t{1} << (slot % 64);
  // No word is empty: an empty name needs no bit.
  if (size_t word_len = strlen(name)) {
    slot = symbol_word_slot(reinterpret_cast<const unsigned char*>(name), word_len);
    symbol_word_filter[slot / 64] |= uint64_t{1} << (slot % 64);
  }
  sym->name = name;
  sym->name_len = name_len;
  return sym;
}

Symbol* new_symbol(uint64_t hash, char* name, int name_len) {
  void* mem;
  if (free_records) {
    mem = free_records;
    free_records = free_records->next;
  } else {
    mem = carve(sizeof(Symbol));
  }
  return init_symbol(mem, hash, name, name_len);
}

// new_symbol with its own copy of the name.  While nothing has been freed
// (a state being loaded) record and name are carved in one step.
inline Symbol* new_symbol_with_name(uint64_t hash, const char* name, int len) {
  size_t cls = name_class(len);
  if (cls >= kNameClasses || free_records || free_names[cls])
    return new_symbol(hash, copy_name(name, len), len);
  char* mem = static_cast<char*>(carve(sizeof(Symbol) + (cls + 1) * kNameGrain));
  char* copy = mem + sizeof(Symbol);
  memcpy(copy, name, static_cast<size_t>(len));
  copy[len] = '\0';
  return init_symbol(mem, hash, copy, len);
}

void free_definition(Symbol* sym) {
  if (sym->value.type == TD_TEXT && !(sym->flags & SYMBOL_POOLED_BODY))
    free(const_cast<char*>(sym->value.text));
  sym->flags &= ~SYMBOL_POOLED_BODY;
  sym->value = SymbolValue();
}

// Frees an idle record that has left the chain, or marks a busy one deleted
// with a name of its own.  `shared` tells whether older records still use
// the name this record points at.
void drop_record(Symbol* sym, bool shared) {
  if (sym->pending > 0) {
    if (shared) sym->name = copy_name(sym->name, sym->name_len);
    sym->stack = nullptr;
    sym->flags |= SYMBOL_DELETED;
    return;
  }
  if (!shared) free_name(sym->name, sym->name_len);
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

uint64_t symbol_word_filter[(1u << 16) / 64];

uint64_t symbol_hash(const char* name) {
  uint64_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
    h = symbol_hash_step(h, *p);
  return h;
}

bool symbol_hash_entered(uint64_t hash) { return maybe_entered(hash); }

void create_symbol_table(size_t count) {
  if (count == 0 || count > SIZE_MAX / sizeof(Symbol*)) memory_exhausted();
  // A second table (tests build one per case) replaces an emptied first one.
  if (!buckets_carved) free(buckets);
  buckets_carved = false;
  forget_push_hint();
  table_generation++;
  buckets = static_cast<Symbol**>(calloc(count, sizeof(Symbol*)));
  if (!buckets) memory_exhausted();
  bucket_count = count;
}

Symbol* symbol_lookup(const char* name, int len, SymbolLookupMode mode) {
  uint64_t hash = symbol_hash(name);
  if (mode == SYMBOL_FIND && !maybe_entered(hash)) return nullptr;
  if (mode != SYMBOL_FIND) {
    forget_push_hint();
    table_generation++;
  }
  Symbol** link = &buckets[hash % bucket_count];
  Symbol* sym = *link;
  int cmp = 1;
  // Chains run from high hash to low, equal hashes in increasing name order;
  // stop at the first record not ordered before the name.
  for (; sym; link = &sym->next, sym = sym->next) {
    if (sym->hash > hash) continue;
    if (sym->hash < hash) break;
    cmp = strcmp(sym->name, name);
    if (cmp >= 0) break;
  }
  bool found = sym && sym->hash == hash && cmp == 0;

  switch (mode) {
    case SYMBOL_FIND:
      return found ? sym : nullptr;

    case SYMBOL_INSERT:
      if (found) {
        if (sym->pending == 0) return sym;
        // A call of the old definition is running: it keeps its record, and
        // the name gets a fresh one in the same place of the chain.
        Symbol* fresh = new_symbol(hash, sym->name, sym->name_len);
        fresh->stack = sym->stack;
        fresh->flags = sym->flags & SYMBOL_TRACED;
        fresh->next = sym->next;
        *link = fresh;
        sym->name = copy_name(sym->name, sym->name_len);
        sym->stack = nullptr;
        sym->next = nullptr;
        sym->flags |= SYMBOL_DELETED;
        return fresh;
      }
      break;

    case SYMBOL_PUSH:
      if (found) {
        Symbol* fresh = new_symbol(hash, sym->name, sym->name_len);
        fresh->stack = sym;
        fresh->flags = sym->flags & SYMBOL_TRACED;
        fresh->next = sym->next;
        sym->next = nullptr;
        *link = fresh;
        return fresh;
      }
      break;

    case SYMBOL_REMOVE:
    case SYMBOL_POP:
      if (!found) return nullptr;
      *link = sym->next;
      sym->next = nullptr;
      if (mode == SYMBOL_POP && sym->stack) {
        Symbol* older = sym->stack;
        older->next = *link;
        *link = older;
        older->flags = (older->flags & ~SYMBOL_TRACED) | (sym->flags & SYMBOL_TRACED);
        drop_record(sym, true);
        return nullptr;
      }
      {
        bool traced = sym->traced();
        drop_stack(sym);
        if (traced) {
          // Tracing belongs to the name, so it outlives the definitions.
          Symbol* holder = new_symbol(hash, copy_name(name, len), len);
          holder->flags = SYMBOL_TRACED;
          holder->next = *link;
          *link = holder;
        }
      }
      return nullptr;

    default:
      internal_error("invalid mode to symbol_lookup ()");
  }

  // Insert or push of a new name.
  Symbol* fresh = new_symbol(hash, copy_name(name, len), len);
  fresh->next = *link;
  *link = fresh;
  return fresh;
}

Symbol* symbol_find_word(const char* word, int len, uint64_t hash) {
  if (!maybe_entered(hash)) return nullptr;
  // The walk of symbol_lookup, with strcmp against a word that is not
  // NUL-terminated: a name that matches the first len bytes is equal when
  // it ends there and ordered after the word otherwise.
  for (Symbol* sym = buckets[hash % bucket_count]; sym; sym = sym->next) {
    if (sym->hash > hash) continue;
    if (sym->hash < hash) break;
    // A name shorter than the word (up to its NUL) cannot match, and its
    // stored length covers every byte compared.
    if (sym->name_len >= len && sym->name[len] == '\0' &&
        same_bytes(sym->name, word, static_cast<size_t>(len)))
      return sym;
  }
  return nullptr;
}

namespace {

// The lookup behind a remembered answer that did not hold; r (if any)
// receives the new answer.
[[gnu::noinline]] Symbol* find_and_remember(const char* word, int len, RememberedWord* r) {
  uint64_t hash = 0;
  for (int i = 0; i < len; i++) hash = symbol_hash_step(hash, static_cast<unsigned char>(word[i]));
  Symbol* sym = symbol_find_word(word, len, hash);
  if (r) {
    memcpy(r->text, word, static_cast<size_t>(len));
    r->len = len;
    r->generation = table_generation;
    r->sym = sym;
  }
  return sym;
}

// Orders a word of len bytes (no NUL among them) against a NUL-terminated
// name as strcmp orders the word's NUL-terminated copy: a name that matches
// the first len bytes is equal when it ends there and after the word
// otherwise.
inline int compare_name_to_word(const char* name, const char* word, int len) {
  int cmp = strncmp(name, word, static_cast<size_t>(len));
  return cmp != 0 ? cmp : name[len] != '\0';
}


// Push mode for a word of len bytes (no NUL among them).
inline Symbol* push_word(const char* word, int len, uint64_t hash) {
  size_t bucket = hash % bucket_count;
  Symbol** link = &buckets[bucket];
  // The walk may start at the hint when it is ordered before the word or is
  // the word itself, as it always is in table order.
  if (push_hint && bucket == push_hint_bucket && push_hint->hash >= hash) {
    int cmp = push_hint->hash > hash ? -1 : compare_name_to_word(push_hint->name, word, len);
    if (cmp < 0) link = &push_hint->next;
    if (cmp == 0) link = push_hint_link;
  }
  Symbol* sym = *link;
  int cmp = 1;
  for (; sym; link = &sym->next, sym = sym->next) {
    if (sym->hash > hash) continue;
    if (sym->hash < hash) break;
    cmp = compare_name_to_word(sym->name, word, len);
    if (cmp >= 0) break;
  }
  Symbol* fresh;
  if (sym && sym->hash == hash && cmp == 0) {
    fresh = new_symbol(hash, sym->name, sym->name_len);
    fresh->stack = sym;
    fresh->flags = sym->flags & SYMBOL_TRACED;
    fresh->next = sym->next;
    sym->next = nullptr;
  } else {
    fresh = new_symbol_with_name(hash, word, len);
    fresh->next = sym;
  }
  *link = fresh;
  push_hint = fresh;
  push_hint_bucket = bucket;
  push_hint_link = link;
  return fresh;
}

}  // namespace

Symbol* symbol_find_entered_word(const char* word, int len, unsigned slot) {
  // The same names tend to be looked up again and again (a macro called on
  // every line): an answer holds while no record was made, freed or moved
  // in or out of a chain since.
  if (len > 16) return find_and_remember(word, len, nullptr);
  RememberedWord* r = &remembered_words[slot % kRememberedWords];
  if (r->len == len && r->generation == table_generation &&
      same_bytes(r->text, word, static_cast<size_t>(len)))
    return r->sym;
  return find_and_remember(word, len, r);
}

void release_symbol(Symbol* sym) {
  forget_push_hint();
  if (sym->pending > 0) {
    if (sym->stack) sym->name = copy_name(sym->name, sym->name_len);
    sym->stack = nullptr;
    sym->flags |= SYMBOL_DELETED;
    return;
  }
  drop_record(sym, sym->stack != nullptr);
}

void for_each_symbol(void (*visitor)(Symbol* sym, void* data), void* data) {
  for (size_t i = 0; i < bucket_count; i++) {
    Symbol* sym = buckets[i];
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
  sym->flags &= ~(SYMBOL_TAKES_BUILTIN_ARGS | SYMBOL_NEEDS_OPEN_PAREN);

  if (text && sequence_check_on()) check_definition(sym->name, body, stored_len);
}

void clear_definition(Symbol* sym) { free_definition(sym); }

void push_pooled_text_macro(const char* name, int name_len, uint64_t hash, const char* text,
                            int text_len) {
  Symbol* sym = push_word(name, name_len, hash);
  char* body = carve_text(static_cast<size_t>(text_len) + 1);
  memcpy(body, text, static_cast<size_t>(text_len));
  body[text_len] = '\0';
  sym->value.type = TD_TEXT;
  sym->value.text = body;
  sym->value.len = text_len;
  sym->flags |= SYMBOL_POOLED_BODY;  // a fresh record: no call flags to clear
  if (sequence_check_on()) check_definition(sym->name, body, text_len);
}

void expect_symbol_bytes(size_t bytes) {
  if (bytes < kLargestCarveBlock) return;
  carve_block_size = kLargestCarveBlock;
  // So many names touch most of the bucket array, which on small pages
  // costs a fault per 512 buckets; moved to the front of a huge-page block
  // it shares that block with the first records.  Only an array no record
  // was ever linked into moves: it is all null, and reading the untouched
  // old one would fault its pages in after all.
  size_t array_bytes = bucket_count * sizeof(Symbol*);
  if (buckets_carved || carve_blocks || array_bytes > kLargestCarveBlock / 2) return;
  new_current_block();
  Symbol** moved = static_cast<Symbol**>(carve((array_bytes + 15) & ~size_t{15}));
  memset(moved, 0, array_bytes);
  free(buckets);
  buckets = moved;
  buckets_carved = true;
  forget_push_hint();  // its link may point into the old array
}
