/*
 * Exercises the input stack through its public calls: each test pushes files, strings or builtin
 * tokens, reads characters back, and compares the text with the location globals after each read.
 * The stack is last in, first out, so expected texts list the pushed pieces in reverse order of
 * pushing. The fixture resets the stack, tokenizer, debug flags and exit status before each test,
 * because this state is global and would otherwise leak from one test to the next.
 */
#include "input.h"
#include "input_fixtures.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arena.h"
#include "diagnostics.h"
#include "output.h"
#include "tokenizer.h"
#include "tracing.h"

namespace {

// Reads everything that is left; each character with the line current
// right after it was read.
struct Read {
  std::string text;
  std::vector<int> lines;
};
Read read_all() {
  Read r;
  // The loop ends only when the whole stack is used up, since next_char moves on to the block
  // below without an end marker. A builtin token is shown as '@' so that its place among the bytes
  // can be compared.
  for (int c; (c = next_char()) != char_end;) {
    r.text += c == char_builtin ? '@' : static_cast<char>(c);
    r.lines.push_back(location_line);
  }
  return r;
}

// Never called here; only its address matters, to be recognised again in a token.
void handler_a(Arena*, int, TokenData**) {}

using InputTest = InputStackTest;

TEST_F(InputTest, NewlineBelongsToTheLineItEnds) {
  push_input_file(memory_file("ab\n\nc\nlast"), "f.tq", true);
  Read r = read_all();
  EXPECT_EQ(r.text, "ab\n\nc\nlast");
  // The count moves on when the byte after a newline is read, not at the newline itself: "ab" and
  // its newline are on 1, the empty line's newline on 2, "c" and its newline on 3, "last" on 4.
  EXPECT_EQ(r.lines, (std::vector<int>{1, 1, 1, 2, 3, 3, 4, 4, 4, 4}));
  EXPECT_STREQ(location_file, "");
  EXPECT_EQ(location_line, 0);
}

TEST_F(InputTest, PushedTextKeepsTheLineItWasPushedOn) {
  push_input_file(memory_file("x\ny\nz\n"), "f.tq", true);
  EXPECT_EQ(next_char(), 'x');
  EXPECT_EQ(next_char(), '\n');
  EXPECT_EQ(next_char(), 'y');
  ASSERT_EQ(location_line, 2);
  push_text("a\nb\n");
  Read inner;
  for (int i = 0; i < 4; i++) {
    inner.text += static_cast<char>(next_char());
    inner.lines.push_back(location_line);
    EXPECT_STREQ(location_file, "f.tq");
  }
  EXPECT_EQ(inner.text, "a\nb\n");
  // Newlines in pushed text do not advance the line; only those of the file do.
  EXPECT_EQ(inner.lines, (std::vector<int>{2, 2, 2, 2}));
  Read rest = read_all();
  EXPECT_EQ(rest.text, "\nz\n");
  EXPECT_EQ(rest.lines, (std::vector<int>{2, 3, 3}));
}

TEST_F(InputTest, IncludedFileHasItsOwnLinesAndTheOuterResumes) {
  push_input_file(memory_file("1\n2\n3\n"), "a.tq", true);
  EXPECT_EQ(next_char(), '1');
  EXPECT_EQ(next_char(), '\n');
  EXPECT_EQ(next_char(), '2');
  push_input_file(memory_file("b1\nb2"), "b.tq", true);
  std::string seen;
  for (int i = 0; i < 5; i++) {
    int c = next_char();
    seen += static_cast<char>(c);
    EXPECT_STREQ(location_file, "b.tq");
    EXPECT_EQ(location_line, i < 3 ? 1 : 2) << i;
  }
  EXPECT_EQ(seen, "b1\nb2");
  // Straight on with the outer file: no end marker between the two.
  EXPECT_EQ(next_char(), '\n');
  EXPECT_STREQ(location_file, "a.tq");
  EXPECT_EQ(location_line, 2);
  EXPECT_EQ(next_char(), '3');
  EXPECT_EQ(location_line, 3);
}

TEST_F(InputTest, NulEndsPushedText) {
  push_input_file(memory_file("tail"), "f.tq", true);
  Arena* a = push_string_begin();
  // The length 5 counts the NUL, so "cd" does reach the arena but is not read.
  a->grow("ab\0cd", 5);
  EXPECT_NE(push_string_end(), nullptr);
  EXPECT_EQ(read_all().text, "abtail");
}

TEST_F(InputTest, EmptyPushAndDiscardedPushLeaveNoBlock) {
  push_string_begin();
  // A null result tells the caller that no block was pushed, here because no text was added.
  EXPECT_EQ(push_string_end(), nullptr);
  EXPECT_EQ(peek_input(), char_end);

  // A file pushed while a text is being built (an include from a macro)
  // drops that text.
  Arena* a = push_string_begin();
  a->grow_str("lost");
  push_input_file(memory_file("file"), "f.tq", true);
  EXPECT_EQ(push_string_end(), nullptr);
  EXPECT_EQ(read_all().text, "file");
}

TEST_F(InputTest, LaterPushesAreReadFirst) {
  push_input_file(memory_file("F"), "f.tq", true);
  push_text("1");
  push_builtin_token(handler_a);
  push_text("23");
  EXPECT_EQ(read_all().text, "23@1F");
}

TEST_F(InputTest, PeekChangesNothing) {
  push_input_file(memory_file("a\nb"), "f.tq", true);
  push_text("p");
  EXPECT_EQ(peek_input(), 'p');
  EXPECT_EQ(peek_input(), 'p');
  EXPECT_EQ(next_char(), 'p');
  EXPECT_EQ(peek_input(), 'a');  // through the exhausted string block
  EXPECT_EQ(next_char(), 'a');
  EXPECT_EQ(next_char(), '\n');
  EXPECT_EQ(peek_input(), 'b');
  EXPECT_EQ(location_line, 1);  // the newline's line until b is read
  EXPECT_EQ(next_char(), 'b');
  EXPECT_EQ(location_line, 2);
  EXPECT_EQ(peek_input(), char_end);
  EXPECT_EQ(next_char(), char_end);
}

TEST_F(InputTest, BuiltinTokenIsOneUnit) {
  push_text("x");
  push_builtin_token(handler_a);
  push_text("y");
  EXPECT_EQ(next_char(), 'y');
  // The exhausted block above the token must not get in the way.
  ASSERT_EQ(peek_input(), char_builtin);
  TokenData td;
  // The token is taken after a peek alone, without next_char; the 'x' below is then the next
  // character.
  init_macro_token(&td);
  EXPECT_EQ(td.type, TD_BUILTIN);
  EXPECT_EQ(td.handler, handler_a);
  EXPECT_EQ(next_char(), 'x');
}

TEST_F(InputTest, WrapupTextIsReadLastSavedFirstInPasses) {
  save_wrapup_text("one");
  // The NUL cuts the text, so "hidden" must not show up in the pass below.
  save_wrapup_text("two\0hidden");
  EXPECT_EQ(next_char(), char_end);
  ASSERT_TRUE(start_wrapup_pass());
  EXPECT_EQ(next_char(), 't');
  save_wrapup_text("three");  // saved during a pass: read in the next one
  EXPECT_EQ(read_all().text, "woone");
  ASSERT_TRUE(start_wrapup_pass());
  EXPECT_EQ(read_all().text, "three");
  // False when nothing has been saved since the last pass began, which is how a caller knows to
  // stop.
  EXPECT_FALSE(start_wrapup_pass());
}

TEST_F(InputTest, OutputLineIsResetOnFileChanges) {
  output_line = 5;
  push_input_file(memory_file("a"), "f.tq", true);
  EXPECT_EQ(output_line, -1);
  // Set again so that the reset at the end of the file can be told from the one at the push; plain
  // reads leave the value alone.
  output_line = 5;
  EXPECT_EQ(next_char(), 'a');
  EXPECT_EQ(output_line, 5);
  EXPECT_EQ(next_char(), char_end);
  EXPECT_EQ(output_line, -1);
}

TEST_F(InputTest, DebugFlagTracesFileChanges) {
  FILE* log = tmpfile();
  set_debug_stream(log);
  debug_flags = DEBUG_INPUT;
  push_input_file(memory_file("1\n2\n"), "a.tq", true);
  next_char();
  next_char();
  next_char();
  push_input_file(memory_file("b"), "b.tq", true);
  read_all();
  fflush(log);
  rewind(log);
  char buf[512] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, log);
  // The log has to be read before this call, which closes it.
  set_debug_stream(stderr);  // closes log
  EXPECT_EQ(std::string(buf, n),
            "tqdebug: input read from a.tq\n"
            "tqdebug: input read from b.tq\n"
            "tqdebug: input reverted to a.tq, line 2\n"
            "tqdebug: input exhausted\n");
}

TEST_F(InputTest, ReadErrorIsReportedWhenTheFileIsDropped) {
  // A directory opens but cannot be read.
  FILE* bad = fopen("/", "r");
  ASSERT_NE(bad, nullptr);
  push_input_file(memory_file("below"), "good.tq", true);
  push_input_file(bad, "bad.tq", true);
  testing::internal::CaptureStderr();
  std::string rest = read_all().text;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rest, "below");  // the run goes on with the block below
  // The message carries the name and line of the file that failed, not of the block below it.
  EXPECT_EQ(err, "tq:bad.tq:1: read error\n");
  EXPECT_EQ(run_status, 1);
}

// EXPECT_DEATH runs its statement in a child process, so the half-built push of the first case
// does not reach the second.
TEST_F(InputTest, StackInconsistenciesAbort) {
  EXPECT_DEATH(
      {
        push_string_begin();
        push_string_begin();
      },
      "INTERNAL ERROR: recursive push_string!");
  EXPECT_DEATH(
      {
        TokenData td;
        push_text("x");
        init_macro_token(&td);
      },
      "INTERNAL ERROR: bad call to init_macro_token \\(\\)");
}

}  // namespace
