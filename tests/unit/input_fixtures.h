// Inputs for the input-stack and tokenizer tests: a file holding a text, and
// a text pushed back as if a macro had expanded to it.
#pragma once

#include <cstdio>
#include <string>

#include "arena.h"
#include "input.h"

/// A temporary file holding s, positioned at its start.
inline FILE* memory_file(const std::string& s) {
  FILE* f = tmpfile();
  fwrite(s.data(), 1, s.size(), f);
  rewind(f);
  return f;
}

/// Pushes s on the input stack as a string block.
inline void push_text(const std::string& s) {
  Arena* a = push_string_begin();
  a->grow(s.data(), s.size());
  push_string_end();
}
