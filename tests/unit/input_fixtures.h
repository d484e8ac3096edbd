// Inputs for the input-stack and tokenizer tests: a file holding a text, and
// a text pushed back as if a macro had expanded to it.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "arena.h"
#include "diagnostics.h"
#include "input.h"
#include "tokenizer.h"
#include "tracing.h"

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

/// A fresh input stack under the default syntax, with no debug flags and a
/// clean exit status.
class InputStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_init();
    tokenizer_init();
    debug_flags = 0;
    run_status = 0;
  }
  void TearDown() override { debug_flags = 0; }
};
