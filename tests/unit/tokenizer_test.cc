#include "tokenizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "arena.h"
#include "diagnostics.h"
#include "input.h"
#include "input_fixtures.h"
#include "settings.h"
#include "scanner.h"
#include "symbols.h"
#include "tracing.h"

namespace {

const char kKindLetter[] = "ESWOCPXB";  // end string word open comma close simple builtin

// Every token until the end as "<kind letter><text>", separated by "|"; a
// word whose full text differs from its text adds "=<full text>".
std::string tokens() {
  std::string out;
  TokenData td;
  for (;;) {
    TokenKind k = read_token(&td, nullptr);
    if (k == TOKEN_END) return out;
    if (!out.empty()) out += '|';
    out += kKindLetter[k];
    if (k == TOKEN_BUILTIN) continue;
    out.append(td.text, td.len);
    if (strcmp(td.text, td.full_text) != 0) out += std::string("=") + td.full_text;
  }
}

// Files are read one character at a time (a shared stream like standard
// input gets read-ahead bytes back through the stream, a private one keeps
// them in its block); pushed text goes through the bulk scans.  The tokens
// must not depend on which.
enum Source { FROM_FILE, FROM_STRING, FROM_PIECES, FROM_SHARED_FILE };
void push_source(Source src, const std::string& s) {
  switch (src) {
    case FROM_FILE:
      push_input_file(memory_file(s), "t.tq", true);
      break;
    case FROM_SHARED_FILE:
      push_input_file(memory_file(s), "t.tq", false);
      break;
    case FROM_STRING:
      push_text(s);
      break;
    case FROM_PIECES:
      // Every three bytes in a block of their own, so that delimiters and
      // words straddle block ends.
      for (size_t end = s.size(); end > 0;) {
        size_t start = end >= 3 ? end - 3 : 0;
        push_text(s.substr(start, end - start));
        end = start;
      }
      break;
  }
}

struct Syntax {
  const char* lq;  // nullptr: leave the default
  const char* rq;
  const char* bc;
  const char* ec;
};

void apply(const Syntax& s) {
  if (s.lq) set_quotes(s.lq, s.rq);
  if (s.bc) set_comments(s.bc, s.ec);
}

class TokenizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_program_names("tq");
    settings.word_regexp = "";
    input_init();
    tokenizer_init();
    debug_flags = 0;
  }
};

struct Case {
  const char* name;
  Syntax syntax;
  std::string input;
  std::string expected;
};

TEST_F(TokenizerTest, TokensUnderVariousSyntax) {
  const Syntax def = {nullptr, nullptr, nullptr, nullptr};
  const Case cases[] = {
      {"word and punctuation", def, "foo(a, b_2)", "Wfoo|O(|Wa|C,|X |Wb_2|P)"},
      {"digits do not start words", def, "123abc abc123_", "X1|X2|X3|Wabc|X |Wabc123_"},
      {"high bytes are simple", def, "a\xe9z", "Wa|X\xe9|Wz"},
      {"quoted", def, "`quoted'", "Squoted"},
      {"nested quotes stay", def, "``a' `b''", "S`a' `b'"},
      {"empty string", def, "`'x", "S|Wx"},
      {"lone right quote", def, "a'b", "Wa|X'|Wb"},
      {"comment to newline", def, "a# c `x' (\nb", "Wa|S# c `x' (\n|Wb"},
      {"quote inside comment", def, "#`\n'", "S#`\n|X'"},
      {"comment inside quotes", def, "`#x'\n", "S#x|X\n"},
      {"brackets", {"[", "]", nullptr, nullptr}, "[a[b]c]", "Sa[b]c"},
      {"equal quotes never nest", {"|", "|", nullptr, nullptr}, "|a||b|", "Sa|Sb"},
      {"quoting off", {"", "", nullptr, nullptr}, "`a'", "X`|Wa|X'"},
      {"one quote given", {"[", nullptr, nullptr, nullptr}, "[a]b'", "Sa]b"},
      {"multi-byte quotes", {"<<", ">>", nullptr, nullptr}, "<<a<b>c<<d>>>>e", "Sa<b>c<<d>>|We"},
      {"multi-byte equal", {"%%", "%%", nullptr, nullptr}, "%%a%b%%%%c%%", "Sa%b|Sc"},
      {"left quote partly matched",
       {"<<<", ">", nullptr, nullptr},
       "<<x<<<y>",
       "X<|X<|Wx|Sy"},
      {"right quote partly matched", {"<", ">>", nullptr, nullptr}, "<a>b>>c", "Sa>b|Wc"},
      {"left quote that could begin a word", {"q", "'", nullptr, nullptr}, "qa'", "Wqa|X'"},
      {"comments off", {nullptr, nullptr, "", ""}, "#a\n", "X#|Wa|X\n"},
      {"comment to end of line", {nullptr, nullptr, "//", nullptr}, "a//b\nc/d", "Wa|S//b\n|Wc|X/|Wd"},
      {"word-like comment start", {nullptr, nullptr, "rem", "\n"}, "remark\nrex", "Srema"
                                                                                    "rk\n|Wrex"},
      {"comment delimiters", {nullptr, nullptr, "/*", "*/"}, "/*a*b*/c", "S/*a*b*/|Wc"},
      {"comment end partly matched", {nullptr, nullptr, "<", "->"}, "<a-b->", "S<a-b->"},
  };
  for (const Case& c : cases) {
    for (Source src : {FROM_FILE, FROM_STRING, FROM_PIECES, FROM_SHARED_FILE}) {
      SetUp();
      apply(c.syntax);
      push_source(src, c.input);
      EXPECT_EQ(tokens(), c.expected) << c.name << " (source " << src << ")";
    }
  }
}

TEST_F(TokenizerTest, NulFromAFileIsASimpleToken) {
  push_input_file(memory_file(std::string("a\0b`\0'", 6)), "t.tq", true);
  EXPECT_EQ(tokens(), std::string("Wa|X\0|Wb|S\0", 11));
}

TEST_F(TokenizerTest, QuoteAndCommentSetters) {
  struct SetterCase {
    const char* a;
    const char* b;
    const char* quotes;    // left and right after set_quotes(a, b)
    const char* comments;  // begin and end after set_comments(a, b)
  };
  const SetterCase cases[] = {
      {nullptr, nullptr, "`'", ""},
      {"[", nullptr, "['", "[\n"},
      {"[", "", "['", "[\n"},
      {"[", "]", "[]", "[]"},
      {"", "]", "]", "]"},
      {"", "", "", ""},
  };
  for (const SetterCase& c : cases) {
    set_quotes("<", ">");
    set_comments("<", ">");
    set_quotes(c.a, c.b);
    set_comments(c.a, c.b);
    EXPECT_EQ(std::string(left_quote.text) + right_quote.text, c.quotes);
    EXPECT_EQ(std::string(begin_comment.text) + end_comment.text, c.comments);
    EXPECT_EQ(left_quote.len + right_quote.len, static_cast<int>(strlen(c.quotes)));
    EXPECT_EQ(begin_comment.len + end_comment.len, static_cast<int>(strlen(c.comments)));
  }
}

TEST_F(TokenizerTest, TokenLineIsWhereTheTokenBegan) {
  push_input_file(memory_file("a\n`x\ny'\nb"), "t.tq", true);
  TokenData td;
  int line = -1;
  std::vector<int> lines;
  while (read_token(&td, &line) != TOKEN_END) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<int>{1, 1, 2, 3, 4}));
}

TEST_F(TokenizerTest, PeekSeesWhatReadGets) {
  set_quotes("<<", ">>");
  set_comments("//", nullptr);
  push_input_file(memory_file("<x<<y>> /z\n//c\n(,)_w"), "t.tq", true);
  TokenData td;
  for (;;) {
    TokenKind peeked = peek_token_kind();
    TokenKind read = read_token(&td, nullptr);
    ASSERT_EQ(peeked, read) << std::string(td.text ? td.text : "", td.len);
    if (read == TOKEN_END) break;
  }
}

TEST_F(TokenizerTest, WordExpressions) {
  struct WordCase {
    const char* regexp;
    const char* input;
    const char* expected;
  };
  const WordCase cases[] = {
      {"[a-z]+", "Foo bar", "XF|Woo|X |Wbar"},
      {"\\([a-z]+\\)_*", "foo__ _x", "Wfoo=foo__|X |X_|Wx"},
      {"[0-9]+\\|[a-z]+", "12ab 3", "W12|Wab|X |W3"},
      // A group that takes no part in the match: the whole match is the text.
      {"\\(x\\)*[a-z]+", "ab", "Wab"},
      // The default expression and the empty one select the built-in syntax.
      {"[_a-zA-Z][_a-zA-Z0-9]*", "a1 1a \xe9", "Wa1|X |X1|Wa|X |X\xe9"},
      {"", "_z9", "W_z9"},
  };
  for (const WordCase& c : cases) {
    SetUp();
    set_word_regexp(c.regexp);
    push_text(c.input);
    EXPECT_EQ(tokens(), c.expected) << c.regexp;
    SetUp();
    set_word_regexp(c.regexp);
    push_source(FROM_FILE, c.input);
    EXPECT_EQ(tokens(), c.expected) << c.regexp << " (from a file)";
  }
}

TEST_F(TokenizerTest, LongWordUnderAWordExpression) {
  // Each character extends the word being matched; the work done on the
  // word so far must be reused, or this takes minutes.
  set_word_regexp("[a-z]+");
  std::string word(200000, 'q');
  push_source(FROM_FILE, word + " ");
  EXPECT_EQ(tokens(), "W" + word + "|X ");
}

TEST_F(TokenizerTest, BadWordExpressionKeepsTheSyntaxInForce) {
  set_word_regexp("[a-z]+");
  testing::internal::CaptureStderr();
  set_word_regexp("\\(");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tq: bad regular expression `\\(': Unmatched ( or \\(\n");
  push_text("Ab");
  EXPECT_EQ(tokens(), "XA|Wb");

  // At start-up there is no syntax before: nothing starts a word.
  settings.word_regexp = "[a";
  testing::internal::CaptureStderr();
  input_init();
  tokenizer_init();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bad regular expression `[a'"),
            std::string::npos);
  push_text("ab_1");
  EXPECT_EQ(tokens(), "Xa|Xb|X_|X1");
  settings.word_regexp = "";
}

TEST_F(TokenizerTest, StandardInputIsRepositionedToWhatWasConsumed) {
  // Standard input is read ahead a buffer at a time; a child process
  // started after a word reads on from the byte after the word, and what
  // the child consumed is not read again.
  FILE* f = memory_file("abc def\nghi\njkl\n");
  int saved = dup(0);
  ASSERT_EQ(dup2(fileno(f), 0), 0);
  push_input_file(stdin, "stdin", false);
  TokenData td;
  ASSERT_EQ(read_token(&td, nullptr), TOKEN_WORD);
  EXPECT_TRUE(reposition_standard_input());
  EXPECT_EQ(lseek(0, 0, SEEK_CUR), 3);
  char child[5];
  ASSERT_EQ(read(0, child, sizeof child), 5);  // " def\n", as a child would
  int line = 0;
  ASSERT_EQ(read_token(&td, &line), TOKEN_WORD);
  EXPECT_EQ(std::string(td.text), "ghi");
  EXPECT_EQ(line, 1);  // lines count the newlines tq itself read
  EXPECT_EQ(tokens(), "X\n|Wjkl|X\n");
  EXPECT_EQ(lseek(0, 0, SEEK_CUR), 16);
  EXPECT_FALSE(standard_input_failed());
  dup2(saved, 0);
  close(saved);
  fclose(f);
}

void handler_b(Arena*, int, TokenData**) {}

TEST_F(TokenizerTest, LongWordsInBulkTextUnderTheBuiltinSyntax) {
  // Digits begin no word, so a long number is single characters; a word
  // may begin right after them.
  const struct {
    const char* text;
    bool long_word;
  } cases[] = {
      {"ab cd.\n", false},   {"abcdefgh", false},    {"abcdefghi", true},
      {"x abcdefghi.", true}, {"a_12345678", true},   {"123456789012", false},
      {"9abcdefghij", true},  {"(x,y) (abcdefgh)", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(holds_long_word(c.text, strlen(c.text)), c.long_word) << c.text;
}

TEST_F(TokenizerTest, BuiltinToken) {
  push_text("x");
  push_builtin_token(handler_b);
  EXPECT_EQ(peek_token_kind(), TOKEN_BUILTIN);
  TokenData td;
  EXPECT_EQ(read_token(&td, nullptr), TOKEN_BUILTIN);
  EXPECT_EQ(td.type, TD_BUILTIN);
  EXPECT_EQ(td.handler, handler_b);
  EXPECT_EQ(tokens(), "Wx");

  // Inside a string or comment a builtin token has no text: it leaves no
  // stray byte behind.
  push_text("c\n");
  push_builtin_token(handler_b);
  push_text("x'#");
  push_builtin_token(handler_b);
  push_text("`a");
  EXPECT_EQ(tokens(), "Sax|S#c\n");
}

TEST_F(TokenizerTest, EndOfFileInsideStringOrCommentIsFatalAtItsStart) {
  EXPECT_EXIT(
      {
        push_input_file(memory_file("a\nb\nc\nd `open\nmore\n"), "a.tq", true);
        tokens();
      },
      testing::ExitedWithCode(1), "^tq:a.tq:4: ERROR: end of file in string\n$");
  EXPECT_EXIT(
      {
        set_comments("/*", "*/");
        push_input_file(memory_file("x\n/* never closed\n"), "a.tq", true);
        tokens();
      },
      testing::ExitedWithCode(1), "^tq:a.tq:2: ERROR: end of file in comment\n$");
}

bool ends_cleanly(const Syntax& syn, const std::string& s) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    apply(syn);
    push_source(FROM_FILE, s);
    tokens();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The bulk scans of pushed text against the character-at-a-time reading of
// the same bytes from a file, over many generated inputs and syntaxes.
TEST_F(TokenizerTest, BulkScanMatchesCharacterReads) {
  const Syntax syntaxes[] = {
      {"`", "'", "#", "\n"}, {"|", "|", "#", "\n"},  {"<<", ">>", "/*", "*/"},
      {"<", ">>", "#", "!"}, {"<>", "<>", "", ""},    {"[", "]", "ab", "\n"},
  };
  const char alphabet[] = "`'|<>[]#/*\nab(,) ";
  std::mt19937 rng(12345);
  for (const Syntax& syn : syntaxes) {
    for (int round = 0; round < 300; round++) {
      std::string s;
      int n = rng() % 40;
      for (int i = 0; i < n; i++) s += alphabet[rng() % (sizeof alphabet - 1)];
      // Close what is left open.  With equal quotes the count of closing
      // quotes decides, so both parities are tried; an input that still
      // ends in a fatal error (found by a reference run in a child process)
      // is skipped.
      std::string closed;
      for (int count : {41, 42}) {
        std::string t = s;
        for (int i = 0; i < count; i++) t += syn.rq;
        t += syn.ec;
        if (ends_cleanly(syn, t)) {
          closed = t;
          break;
        }
      }
      if (closed.empty()) continue;
      s = closed;
      std::string results[4];
      for (Source src : {FROM_FILE, FROM_STRING, FROM_PIECES, FROM_SHARED_FILE}) {
        SetUp();
        apply(syn);
        push_source(src, s);
        results[src] = tokens();
      }
      ASSERT_EQ(results[FROM_STRING], results[FROM_FILE]) << "input: " << s;
      ASSERT_EQ(results[FROM_PIECES], results[FROM_FILE]) << "input: " << s;
      ASSERT_EQ(results[FROM_SHARED_FILE], results[FROM_FILE]) << "input: " << s;
    }
  }
}

// A token's full text: a word read by an expression keeps it before a NUL
// and its lookup text.
std::string full_text(TokenKind kind, const TokenData& td) {
  if (kind == TOKEN_WORD && td.text != td.full_text)
    return std::string(td.full_text, td.text - td.full_text - 1);
  return std::string(td.text, td.len);
}

bool names_macro(const TokenData& td) {
  Symbol* sym = symbol_lookup(td.text, td.len, SYMBOL_FIND);
  return sym && sym->value.type != TD_VOID;
}

// The engine's bulk scan under a word expression, from the bytes at hand,
// against read_token on the same bytes, over generated inputs and
// expressions.  What the scan passes over must read as plain tokens and
// words that name no macro, with its newlines and long words; a word it
// stops at for the name filter must read as that word, lookup text
// included; a word it leaves to read_token must have a reason to be left.
TEST_F(TokenizerTest, ExpressionScanMatchesTokenReads) {
  struct Expression {
    const char* regexp;
    bool automaton;  // no back-references or zero-width tests
  };
  const Expression expressions[] = {
      {"[a-z]+", true},          {"[_a-zA-Z0-9]+", true},  {"\\([a-z]+\\)_*", true},
      {"_\\([a-z]+\\)", true},   {"[a-z]*", true},         {"[0-9]+\\|[a-z]+", true},
      {"\\(x\\)*[a-z]+", true},  {"[^ ]+", true},          {".+", true},
      {"[a(,]+", true},          {"(x\\|,x", true},        {"a*\\(b\\)c*\\|\\(_\\)", true},
      {"\\([a-z]\\)\\1*", false}, {"\\<[a-z]+", false},
  };
  // No left quote: a string left open would end the run.
  const char alphabet[] = "abx_1 \n.(,)'#";
  const char* const names[] = {"a", "ab", "x", "bx", "1", "ab1", "_", "(x", ",x", "b\nx", "abababab"};
  create_symbol_table(101);
  for (const char* name : names) define_text_macro(name, strlen(name), "", 0, SYMBOL_INSERT);
  std::mt19937 rng(4242);
  for (const Expression& x : expressions) {
    SCOPED_TRACE(x.regexp);
    for (int round = 0; round < 200; round++) {
      std::string s;
      int n = rng() % 40;
      for (int i = 0; i < n; i++)
        s += rng() % 16 ? alphabet[rng() % (sizeof alphabet - 1)] : '\0';
      s += "\n";  // ends any comment
      // Pushed text ends at a NUL; only a file holds them.
      std::string text = s;
      text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
      for (Source src : {FROM_FILE, FROM_STRING, FROM_PIECES}) {
        SCOPED_TRACE("input \"" + s + "\" source " + std::to_string(src));
        SetUp();
        set_word_regexp(x.regexp);
        push_source(src, src == FROM_FILE ? s : text);
        for (;;) {
          const char *b, *e;
          TokenData td;
          if (!input_block_span(&b, &e)) {
            if (read_token(&td, nullptr) == TOKEN_END) break;
            continue;
          }
          const unsigned char* ub = reinterpret_cast<const unsigned char*>(b);
          const unsigned char* ue = reinterpret_cast<const unsigned char*>(e);
          bool parens_plain = rng() % 2;
          size_t newlines = 0;
          ExprWord w;
          const char* q = reinterpret_cast<const char*>(
              scan_expression_text(ub, ue, parens_plain, &newlines, &w));
          bool holds_long = holds_long_word(b, static_cast<size_t>(q - b));
          std::string passed;
          bool long_word = false;
          while (passed.size() < static_cast<size_t>(q - b)) {
            TokenKind kind = read_token(&td, nullptr);
            ASSERT_NE(kind, TOKEN_END);
            ASSERT_TRUE(kind == TOKEN_SIMPLE || kind == TOKEN_WORD ||
                        (parens_plain && kind >= TOKEN_OPEN && kind <= TOKEN_CLOSE))
                << "passed \"" << passed << "\" kind " << kind;
            std::string full = full_text(kind, td);
            if (kind == TOKEN_WORD) {
              ASSERT_FALSE(names_macro(td)) << "passed \"" << passed << "\" word \"" << full << "\"";
              long_word |= full.size() > 8;
            }
            passed += full;
          }
          ASSERT_EQ(passed, std::string(b, q));
          ASSERT_EQ(newlines, static_cast<size_t>(std::count(passed.begin(), passed.end(), '\n')));
          ASSERT_EQ(holds_long, long_word);
          if (q == e) continue;
          TokenKind kind = read_token(&td, nullptr);
          std::string full = full_text(kind, td);
          SCOPED_TRACE("stopped before \"" + full + "\"");
          if (w.text) {
            ASSERT_EQ(kind, TOKEN_WORD);
            ASSERT_EQ(std::string(q, reinterpret_cast<const char*>(w.end)), full);
            ASSERT_EQ(std::string(w.text, w.len), std::string(td.text, td.len));
            ASSERT_EQ(w.newlines, static_cast<size_t>(std::count(full.begin(), full.end(), '\n')));
          } else if (scan_syntax.byte_class[static_cast<unsigned char>(*q)] == BYTE_EXPR_WORD) {
            bool may_decline = !x.automaton || full.size() >= static_cast<size_t>(e - q) ||
                               full.find('\0') != std::string::npos ||
                               (kind >= TOKEN_OPEN && kind <= TOKEN_CLOSE);
            ASSERT_TRUE(may_decline);
          } else {
            ASSERT_GT(scan_syntax.byte_class[static_cast<unsigned char>(*q)], parens_plain ? BYTE_CLOSE : BYTE_PLAIN);
          }
        }
      }
    }
  }
  for (const char* name : names) symbol_lookup(name, strlen(name), SYMBOL_REMOVE);
}


// The engine's plain-text scan (scanner.h), from the bytes at hand, against
// read_token on the same bytes, under the built-in word syntax and two
// expressions.  What the scan passes over must read as plain tokens and
// words that name no macro, with its newlines; a macro it stops at must
// read as that word and name that macro; anything else it stops at must be
// a byte it may not take, or a word that may go on past the bytes at hand.
TEST_F(TokenizerTest, PlainScanMatchesTokenReads) {
  const char* const expressions[] = {"", "[_a-zA-Z0-9]+", "\\([a-z]+\\)_*"};
  // No left quote: a string left open would end the run.
  const char alphabet[] = "abx_1 \n.(,)'#";
  const char* const names[] = {"a", "ab", "x", "bx", "ab1", "abababab", "a_"};
  create_symbol_table(101);
  for (const char* name : names) define_text_macro(name, strlen(name), "", 0, SYMBOL_INSERT);
  std::mt19937 rng(77);
  for (const char* regexp : expressions) {
    SCOPED_TRACE(regexp);
    for (int round = 0; round < 300; round++) {
      std::string s;
      for (int i = 0, n = rng() % 40; i < n; i++) s += alphabet[rng() % (sizeof alphabet - 1)];
      s += "\n";  // ends any comment
      for (Source src : {FROM_FILE, FROM_STRING, FROM_PIECES}) {
        SCOPED_TRACE("input \"" + s + "\" source " + std::to_string(src));
        SetUp();
        set_word_regexp(regexp);
        push_source(src, s);
        for (;;) {
          const char *b, *e;
          TokenData td;
          if (!input_block_span(&b, &e)) {
            if (read_token(&td, nullptr) == TOKEN_END) break;
            continue;
          }
          const unsigned char* ub = reinterpret_cast<const unsigned char*>(b);
          const unsigned char* ue = reinterpret_cast<const unsigned char*>(e);
          bool parens_plain = rng() % 2;
          size_t newlines = 0;
          Symbol* macro;
          size_t macro_len = 0;
          const char* q = reinterpret_cast<const char*>(
              scan_plain(ub, ue, parens_plain, &newlines, &macro, &macro_len));
          std::string passed;
          while (passed.size() < static_cast<size_t>(q - b)) {
            TokenKind kind = read_token(&td, nullptr);
            ASSERT_TRUE(kind == TOKEN_SIMPLE || kind == TOKEN_WORD ||
                        (parens_plain && kind >= TOKEN_OPEN && kind <= TOKEN_CLOSE))
                << "passed \"" << passed << "\" kind " << kind;
            if (kind == TOKEN_WORD) {
              ASSERT_FALSE(names_macro(td)) << "after \"" << passed << "\"";
            }
            passed += full_text(kind, td);
          }
          ASSERT_EQ(passed, std::string(b, q));
          ASSERT_EQ(newlines, static_cast<size_t>(std::count(passed.begin(), passed.end(), '\n')));
          if (q == e) continue;
          TokenKind kind = read_token(&td, nullptr);
          std::string full = full_text(kind, td);
          SCOPED_TRACE("stopped before \"" + full + "\"");
          if (macro) {
            ASSERT_EQ(kind, TOKEN_WORD);
            ASSERT_EQ(full, std::string(q, macro_len));
            ASSERT_EQ(symbol_lookup(td.text, td.len, SYMBOL_FIND), macro);
            continue;
          }
          ByteClass k = scan_syntax.byte_class[static_cast<unsigned char>(*q)];
          if (k == BYTE_WORD || k == BYTE_EXPR_WORD) {
            bool may_stop = full.size() >= static_cast<size_t>(e - q) || names_macro(td) ||
                            (kind >= TOKEN_OPEN && kind <= TOKEN_CLOSE);
            ASSERT_TRUE(may_stop);
          } else {
            ASSERT_GT(k, parens_plain ? BYTE_CLOSE : BYTE_PLAIN);
          }
        }
      }
    }
  }
  for (const char* name : names) symbol_lookup(name, strlen(name), SYMBOL_REMOVE);
}

}  // namespace
