// Symbol table: macro names with their stacks of definitions, in a fixed
// array of hash buckets with ordered chains.  A record stays valid while a
// call of it is in progress, even when its name is redefined or removed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "symbol.h"
#include "token.h"

enum SymbolLookupMode {
  SYMBOL_FIND = 0,
  SYMBOL_INSERT = 1,
  SYMBOL_REMOVE = 2,
  SYMBOL_PUSH = 3,
  SYMBOL_POP = 4,
};

/// The rotate-and-add hash of a name's len bytes: the one hash of the table.
inline uint64_t symbol_hash(const char* name, size_t len) {
  uint64_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char*>(name), *end = p + len;
       p != end; p++)
    h = ((h << 7) | (h >> 57)) + *p;
  return h;
}

/// One bit per slot of a key made of a name's length and its first and
/// last bytes, set for every name ever entered (up to its first NUL) and
/// never cleared: most words a program reads name no macro, and are settled
/// here without a hash.  Owned by the symbol table.
extern uint64_t symbol_word_filter[];
/// The slot of a word of len >= 1 bytes: its end bytes and length, mixed
/// by one multiplication.
inline unsigned symbol_word_slot(const unsigned char* word, size_t len) {
  uint32_t key = uint32_t{word[0]} << 16 | uint32_t{word[len - 1]} << 8 | (len & 0xff);
  return (key * 0x9E3779B1u) >> 16;
}
/// False when no entered name has the word's length and first and last
/// bytes (slot is their symbol_word_slot): no lookup would find it.
inline bool symbol_word_entered(unsigned slot) {
  return symbol_word_filter[slot / 64] >> (slot % 64) & 1;
}
/// Find mode for a word that passed symbol_word_entered (slot is its
/// symbol_word_slot; 0 for the empty word, which no filter settles), with
/// no NUL among its len bytes and none needed after them.  Answers are
/// remembered while the table stays as it is.
Symbol* symbol_find_entered_word(const char* word, int len, unsigned slot);
/// Find mode for a word of len bytes with no NUL among them and none needed
/// after them: the same record symbol_lookup finds.
inline Symbol* symbol_find_word(const char* word, int len) {
  if (len == 0) return symbol_find_entered_word(word, 0, 0);
  unsigned slot = symbol_word_slot(reinterpret_cast<const unsigned char*>(word),
                                   static_cast<size_t>(len));
  return symbol_word_entered(slot) ? symbol_find_entered_word(word, len, slot) : nullptr;
}

/// Body numbers (Symbol::body_id) come from one counter; when it wraps
/// around this changes, and what was kept under the old numbers is to be
/// forgotten.
extern uint32_t symbol_body_epoch;

void create_symbol_table(size_t buckets);
/// The name is NUL-terminated and looked up by its bytes up to the first
/// NUL; a record made for it keeps all len bytes.
Symbol* symbol_lookup(const char* name, int len, SymbolLookupMode mode);
/// Called by the engine when a call of a deleted record has ended.
void release_symbol(Symbol* sym);
/// Visits every top record in table order; the visitor may remove its record.
void for_each_symbol(void (*visitor)(Symbol* sym, void* data), void* data);
/// Stores a text definition (text nullptr: empty, and not checked) with mode
/// SYMBOL_INSERT or SYMBOL_PUSH.
void define_text_macro(const char* name, int name_len, const char* text,
                       size_t text_len, SymbolLookupMode mode);
/// Frees the definition of a record (its body, if text) and leaves it void.
void clear_definition(Symbol* sym);

/// define_text_macro in push mode for a caller that has the name and the
/// text in place (the frozen-state reader): a name of name_len bytes and a
/// text shorter than kPooledTextLimit, neither with a NUL among its bytes.
/// The text is copied into a pool that is never reused, so replacing it
/// later leaves its bytes unused: at most the size of what was loaded.
void push_pooled_text_macro(const char* name, int name_len, const char* text, int text_len);
/// The caller is about to define names of about this many bytes in all: the
/// table grows its storage in large steps from the start.
void expect_symbol_bytes(size_t bytes);

/// Tests that run the program more than once in one process: frees every
/// definition and the bucket array, leaving the table as before
/// create_symbol_table (the records' storage is reset on its own).
void symbols_reset_for_testing();
