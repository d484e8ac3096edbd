// Bulk reads of the top input block must leave the same text and the same
// line numbers as reading the bytes one by one, across the boundaries of
// lines, read buffers and blocks.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arena.h"
#include "diagnostics.h"
#include "input.h"
#include "input_fixtures.h"
#include "tokenizer.h"
#include "tracing.h"

namespace {

struct Reading {
  std::string text;
  std::vector<int> lines;  // location_line after each byte
};

// Reads everything, taking at most `chunk` bytes at a time in bulk when the
// top block offers them (chunk 0: byte by byte only).  After a bulk step the
// line is recorded for its last byte only; the others get -1.
Reading read_in_chunks(size_t chunk) {
  Reading r;
  for (;;) {
    const char *b, *e;
    if (chunk > 0 && input_block_span(&b, &e)) {
      size_t n = std::min(chunk, static_cast<size_t>(e - b));
      size_t newlines = 0;
      for (size_t i = 0; i < n; i++) newlines += b[i] == '\n';
      r.text.append(b, n);
      input_consume_block(n, newlines);
      r.lines.insert(r.lines.end(), n - 1, -1);
      r.lines.push_back(location_line);
      continue;
    }
    int c = next_char();
    if (c == char_end) break;
    r.text += static_cast<char>(c);
    r.lines.push_back(location_line);
  }
  return r;
}

using InputBulkTest = InputStackTest;

std::string long_text(size_t size, bool final_newline) {
  std::string s;
  for (size_t i = 0; s.size() < size; i++) s += i % 7 == 6 ? '\n' : static_cast<char>('a' + i % 26);
  s.back() = final_newline ? '\n' : 'z';
  return s;
}

TEST_F(InputBulkTest, BulkStepsKeepTheLinesOfSingleReads) {
  const std::string texts[] = {
      "ab\n\nc\nlast",
      "\n\n\n",
      "x\n",
      "no newline at all",
      long_text(65536 * 2 + 3, false),  // lines cross the read buffer's ends
      long_text(65536 + 1, true),
      std::string(65536, '\n') + "end",
  };
  for (const std::string& text : texts) {
    SetUp();
    push_input_file(memory_file(text), "f.tq", true);
    const Reading want = read_in_chunks(0);
    ASSERT_EQ(want.text, text);
    for (size_t chunk : {1, 2, 3, 5, 64, 100000}) {
      SetUp();
      push_input_file(memory_file(text), "f.tq", true);
      // Some single reads first, so that bulk steps begin in every state.
      Reading got;
      for (size_t i = 0; i < chunk % 4 && i < text.size(); i++) {
        got.text += static_cast<char>(next_char());
        got.lines.push_back(location_line);
      }
      Reading rest = read_in_chunks(chunk);
      got.text += rest.text;
      got.lines.insert(got.lines.end(), rest.lines.begin(), rest.lines.end());
      ASSERT_EQ(got.text, text) << "chunk " << chunk;
      for (size_t i = 0; i < got.lines.size(); i++) {
        if (got.lines[i] < 0) continue;
        ASSERT_EQ(got.lines[i], want.lines[i]) << "chunk " << chunk << " byte " << i;
      }
    }
  }
}

TEST_F(InputBulkTest, StringBlockSpanStopsAtItsNulAndKeepsTheLine) {
  push_input_file(memory_file("1\n2\n"), "f.tq", true);
  EXPECT_EQ(next_char(), '1');
  EXPECT_EQ(next_char(), '\n');
  EXPECT_EQ(next_char(), '2');
  Arena* a = push_string_begin();
  a->grow("x\ny\0z", 5);
  push_string_end();
  EXPECT_EQ(next_char(), 'x');  // establishes the location
  const char *b, *e;
  ASSERT_TRUE(input_block_span(&b, &e));
  EXPECT_EQ(std::string(b, e), "\ny");
  input_consume_block(2, 1);
  EXPECT_EQ(location_line, 2);
  EXPECT_EQ(next_char(), '\n');  // the file again: pushed text ends at its NUL
  EXPECT_EQ(next_char(), char_end);
}

}  // namespace
