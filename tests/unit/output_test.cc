// Sync lines: which output line starts get a "#line" and when the file name
// is added.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arena.h"
#include "input.h"
#include "output.h"
#include "stdout_capture.h"

namespace {

// One step of a run: emit text from a source line, or switch diversions
// (divert >= -1 instead of text).
struct Step {
  // Null in a switch step. Its length is taken with strlen, so a step's text cannot hold a NUL.
  const char* text;
  int line;
  // The default -2 marks a text step; -1 discards what follows and 0 is the normal output.
  int divert = -2;
};

struct SyncCase {
  const char* name;
  const char* file;
  std::vector<Step> steps;
  const char* expected;
};

const SyncCase kSyncCases[] = {
    {"a line without output gets a bare number", "a.tq",
     {{"x", 1}, {"\n", 1}, {"y", 3}, {"\n", 3}},
     "#line 1 \"a.tq\"\nx\n#line 3\ny\n"},
    {"consecutive lines need no sync line", "f",
     {{"x", 1}, {"\n", 1}, {"y", 2}, {"\n", 2}, {"z", 3}},
     "#line 1 \"f\"\nx\ny\nz"},
    {"newlines inside one token advance the count", "f",
     {{"a\nb\nc", 1}, {"\n", 3}, {"z", 4}, {"\n", 4}, {"w", 6}},
     "#line 1 \"f\"\na\nb\nc\nz\n#line 6\nw"},
    {"a switch in mid-line waits for the next line and names the file", "f",
     {{"x", 1}, {nullptr, 0, 1}, {nullptr, 0, 0}, {"y", 1}, {"\n", 1}, {"z", 2}},
     "#line 1 \"f\"\nxy\n#line 2 \"f\"\nz"},
    {"discarded text writes no sync line", "f",
     {{"x", 1}, {"\n", 1}, {nullptr, 0, -1}, {"gone\n", 2}, {nullptr, 0, 0}, {"y", 5}},
     "#line 1 \"f\"\nx\n#line 5 \"f\"\ny"},
    {"file names are not escaped", "dir/a \"b\".tq", {{"x", 7}},
     "#line 7 \"dir/a \"b\".tq\"\nx"},
    {"no file name without a current file", "", {{"x", 2}}, "#line 2\nx"},
    {"negative line numbers keep their sign", "f", {{"x", -5}}, "#line -5 \"f\"\nx"},
};

TEST(OutputTest, SyncLines) {
  for (const SyncCase& c : kSyncCases) {
    init_output();
    set_synclines(true);
    location_file = c.file;
    output_line = -1;  // as after pushing the file
    StdoutCapture capture;
    for (const Step& s : c.steps) {
      if (s.divert >= -1)
        make_diversion(s.divert);
      else
        emit_text(nullptr, s.text, strlen(s.text), s.line);
    }
    // Going back to diversion 0 and bringing in the others puts text still held in a diversion
    // into the captured output as well.
    make_diversion(0);
    undivert_others();
    finish_output();
    // Sync lines are a global setting; left on, they would add lines to the output of later tests.
    set_synclines(false);
    EXPECT_EQ(capture.finish(), c.expected) << c.name;
  }
  location_file = "";
}

TEST(OutputTest, ArgumentTextGoesToTheArenaOnly) {
  init_output();
  set_synclines(true);
  location_file = "f";
  output_line = -1;
  Arena arena;
  StdoutCapture capture;
  emit_text(&arena, "arg\n", 4, 1);
  emit_text(nullptr, "x", 1, 1);
  set_synclines(false);
  std::string got = capture.finish();
  location_file = "";
  EXPECT_EQ(std::string(arena.object_base(), arena.object_size()), "arg\n");
  EXPECT_EQ(got, "#line 1 \"f\"\nx");
}

TEST(OutputTest, BytesPassUnchangedWithoutSyncLines) {
  init_output();
  std::string big(5000, '\0');
  // 7 is odd, so i * 7 runs through all 256 byte values, NUL and newline among them, every 256
  // steps.
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
  StdoutCapture capture;
  emit_text(nullptr, "a\0b", 3, 1);
  emit_text(nullptr, big.data(), big.size(), 1);
  output_text("", 0);
  output_char('\xff');
  // Compared inside EXPECT_TRUE, so a failure does not print some 5000 binary bytes.
  EXPECT_TRUE(capture.finish() == std::string("a\0b", 3) + big + "\xff");
}

}  // namespace
