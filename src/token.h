// Tokens: their kinds, and token data: the value of a token, of a macro
// argument and of a definition.
#pragma once

class Arena;

enum TokenKind {
  TOKEN_END = 0,      // input exhausted
  TOKEN_STRING = 1,   // a quoted string (outer quotes removed) or a comment
  TOKEN_WORD = 2,
  TOKEN_OPEN = 3,     // "("
  TOKEN_COMMA = 4,    // ","
  TOKEN_CLOSE = 5,    // ")"
  TOKEN_SIMPLE = 6,   // any other single character
  TOKEN_BUILTIN = 7,  // a builtin token
};
struct TokenData;

/// A builtin's handler: appends its expansion to the open object of `result`.
/// argv[0] is the name the macro was called by; argc counts it.
using BuiltinHandler = void (*)(Arena* result, int argc, TokenData** argv);

enum TokenDataType : unsigned char {
  TD_VOID = 0,     // an argument still being collected; a symbol without definition
  TD_TEXT = 1,     // bytes, NUL-terminated, with their length
  TD_BUILTIN = 2,  // a reference to a builtin's handler
};

struct TokenData {
  TokenDataType type = TD_VOID;
  int len = 0;                    // text length, the NUL not counted
  const char* text = nullptr;     // NUL-terminated
  // For a word read with a word expression, the whole word as read; otherwise
  // the same pointer as text.  Output of an unexpanded word uses it.
  const char* full_text = nullptr;
  BuiltinHandler handler = nullptr;
};
