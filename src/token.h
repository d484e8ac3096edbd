// Token data: the value of a token, of a macro argument and of a definition.
#pragma once

class Arena;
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
