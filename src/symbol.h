// The symbol table's record: one definition of a name, with the links of
// its definition stack and bucket chain.  A plain record, shared by the
// table and the storage it is carved from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "token.h"

enum SymbolFlag : unsigned char {
  SYMBOL_TRACED = 1,              // calls are traced; belongs to the name
  SYMBOL_TAKES_BUILTIN_ARGS = 2,  // call flags, copied from a builtin
  SYMBOL_NEEDS_OPEN_PAREN = 4,
  SYMBOL_DELETED = 8,             // left the table while a call runs
  SYMBOL_POOLED_BODY = 16,        // the text body lives in the table's pool
  SYMBOL_BODY_SUBSTITUTED = 32,   // the engine has substituted this body before
  SYMBOL_TEXT_RESULT = 64,        // call flag, copied from a builtin
};

/// Texts shorter than this can go to the table's pool (SYMBOL_POOLED_BODY).
constexpr size_t kPooledTextLimit = 4096;

/// A definition: a TokenData without the full text a word may carry, which
/// a definition never needs; kept small because a large state holds one per
/// definition.
struct SymbolValue {
  union {
    const char* text = nullptr;  // TD_TEXT: NUL-terminated, owned by the record
    BuiltinHandler handler;      // TD_BUILTIN
  };
  int len = 0;                   // text length, the NUL not counted
  TokenDataType type = TD_VOID;
};

struct Symbol {
  Symbol* stack = nullptr;  // next older definition of the same name
  Symbol* next = nullptr;   // next record in the bucket chain
  uint64_t hash = 0;
  char* name = nullptr;     // shared by all definitions of one name
  SymbolValue value;        // void, text (owned body) or builtin
  int name_len = 0;
  int pending = 0;          // calls of this record in progress
  unsigned char flags = 0;
  // A text body's number: every body stored gets a new one (see
  // symbol_body_epoch), so that what the engine learns about a body can be
  // kept for as long as the same number is here.
  uint32_t body_id = 0;

  bool traced() const { return flags & SYMBOL_TRACED; }
  bool takes_builtin_args() const { return flags & SYMBOL_TAKES_BUILTIN_ARGS; }
  bool needs_open_paren() const { return flags & SYMBOL_NEEDS_OPEN_PAREN; }
  bool text_result() const { return flags & SYMBOL_TEXT_RESULT; }
  bool deleted() const { return flags & SYMBOL_DELETED; }
};
