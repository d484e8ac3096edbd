/*
 * Checks the integer expression evaluator in three ways: against a table of hand-worked results,
 * against a second, recursive evaluator run on random input, and by the exact messages it prints.
 * The first two call evaluate_quietly and compare the error, the value and the count of lone "="
 * operators; the last calls evaluate and captures standard error. For the random runs one list of
 * words yields both the text for the real evaluator and the token codes for the recursive one, so
 * the latter needs no scanner. The integers in those token lists are therefore a private contract
 * between the word tables and ReferenceEvaluator.
 */
#include "expression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "input.h"

namespace {

// One row of the table: an expression and the outcome that evaluate_quietly must give for it.
struct Case {
  const char* text;
  EvalError error;
  int value;  // checked when error is EVAL_OK
  // How many lone "=" operators were applied. It is compared even when the row expects an error,
  // so "1 = 1 $" expects excess input and a count of 1.
  int single_equals;
};

constexpr EvalError OK = EVAL_OK;

// Some rows pin down rules that are easy to break. "2 ** 3 ** 2" is 2 ** 9 = 512, since powers
// group to the right, while "-2 ** 2" is 4, since a unary operator binds tighter than "**". "1 | 2
// ^ 3 & 6" goes 3 & 6 = 2, 2 ^ 2 = 0, 1 | 0 = 1. Radix 1 counts ones after leading zeros, so
// "0r1:0011" is 2 and "0r1:10" is invalid.
const Case kCases[] = {
    // Precedence and associativity.
    {"2 + 3 * 4", OK, 14, 0},
    {"(2 + 3) * 4", OK, 20, 0},
    {"2 ** 3 ** 2", OK, 512, 0},
    {"10 - 4 - 3", OK, 3, 0},
    {"-2 ** 2", OK, 4, 0},
    {"!0 + 1", OK, 2, 0},
    {"2 * 3 ** 2 * 4", OK, 72, 0},
    {"1 || 0 && 0", OK, 1, 0},
    {"1 | 2 ^ 3 & 6", OK, 1, 0},
    {"1 + 2 << 1", OK, 6, 0},
    {"1 < 2 == 1", OK, 1, 0},
    {"3 > 2 > 1", OK, 0, 0},
    {"2 >= 2", OK, 1, 0},
    {"2 <= 1", OK, 0, 0},
    {"1 != 2", OK, 1, 0},
    {"~0", OK, -1, 0},
    {"- - 5", OK, 5, 0},
    {"+ +5", OK, 5, 0},
    {"-~!0", OK, 2, 0},
    {"!!7", OK, 1, 0},
    {"-(2 + 3) * 2", OK, -10, 0},
    {"2 ** 0", OK, 1, 0},
    {"0 ** 5", OK, 0, 0},
    {"(-2) ** 3", OK, -8, 0},
    {"2 ** 31", OK, -2147483647 - 1, 0},
    {"3 ** 40", OK, 689956897, 0},  // 3^40 mod 2^32
    {"2 **= 1", EVAL_MISSING_OPERAND, 0, 0},  // "**" then a lone "="
    // Division and remainder.
    {"7 / -2", OK, -3, 0},
    {"7 % -2", OK, 1, 0},
    {"-7 % 2", OK, -1, 0},
    {"-7 / 2", OK, -3, 0},
    // Wrap-around.
    {"2147483647 + 1", OK, -2147483647 - 1, 0},
    {"-2147483648 / -1", OK, -2147483647 - 1, 0},
    {"-2147483648 % -1", OK, 0, 0},
    {"-2147483648 - 1", OK, 2147483647, 0},
    {"65536 * 65536", OK, 0, 0},
    {"-(-2147483648)", OK, -2147483647 - 1, 0},
    {"4294967296", OK, 0, 0},
    {"2147483648", OK, -2147483647 - 1, 0},
    {"4294967295", OK, -1, 0},
    {"0xffffffff", OK, -1, 0},
    // Shifts.
    {"1 << 33", OK, 2, 0},
    {"-8 >> 1", OK, -4, 0},
    {"1 << 31", OK, -2147483647 - 1, 0},
    {"1 << -1", OK, -2147483647 - 1, 0},
    {"-1 >> 31", OK, -1, 0},
    {"256 >> 36", OK, 16, 0},
    // Number forms.
    {"0x1F", OK, 31, 0},
    {"0XfF", OK, 255, 0},
    {"0b101", OK, 5, 0},
    {"0B11", OK, 3, 0},
    {"017", OK, 15, 0},
    {"0", OK, 0, 0},
    {"00", OK, 0, 0},
    {"0r36:zZ", OK, 1295, 0},
    {"0R2:101", OK, 5, 0},
    {"0r10:99", OK, 99, 0},
    {"0r1:1111", OK, 4, 0},
    {"0r1:111", OK, 3, 0},
    {"0r1:0", OK, 0, 0},
    {"0r1:0011", OK, 2, 0},
    {"0r1:11+1", OK, 3, 0},
    {"0r036:z", OK, 35, 0},
    {"08", EVAL_INVALID_NUMBER, 0, 0},
    {"0x", EVAL_INVALID_NUMBER, 0, 0},
    {"0x ", EVAL_INVALID_NUMBER, 0, 0},
    {"0b", EVAL_INVALID_NUMBER, 0, 0},
    {"0r37:1", EVAL_INVALID_NUMBER, 0, 0},
    {"0r0:1", EVAL_INVALID_NUMBER, 0, 0},
    {"0r:1", EVAL_INVALID_NUMBER, 0, 0},
    {"0r36", EVAL_INVALID_NUMBER, 0, 0},
    {"0r36:", EVAL_INVALID_NUMBER, 0, 0},
    {"0r99999999999:1", EVAL_INVALID_NUMBER, 0, 0},
    {"0r1:", EVAL_INVALID_NUMBER, 0, 0},
    {"0r1:10", EVAL_INVALID_NUMBER, 0, 0},
    {"0r1:12", EVAL_INVALID_NUMBER, 0, 0},
    {"0r1:1a", EVAL_INVALID_NUMBER, 0, 0},
    {"12abc", EVAL_INVALID_NUMBER, 0, 0},
    {"0x1g", EVAL_INVALID_NUMBER, 0, 0},
    {"0b102", EVAL_INVALID_NUMBER, 0, 0},
    {"0a", EVAL_INVALID_NUMBER, 0, 0},
    {"1 + 09", EVAL_INVALID_NUMBER, 0, 0},
    {"1 08", EVAL_INVALID_NUMBER, 0, 0},  // after a whole expression
    {"(1 08)", EVAL_INVALID_NUMBER, 0, 0},
    {"0_", EVAL_EXCESS_INPUT, 0, 0},
    // The lone "=" warns each time it is applied, even when the parse fails.
    {"1 = 1", OK, 1, 1},
    {"1 = 2", OK, 0, 1},
    {"1 = 1 = 1", OK, 1, 2},
    {"(1 = 1) + (2 = 2)", OK, 2, 2},
    {"1 = 1 $", EVAL_EXCESS_INPUT, 0, 1},
    {"1 = 1 + )", EVAL_MISSING_OPERAND, 0, 0},
    {"1 == 1", OK, 1, 0},
    // Syntax errors.
    {"1 +", EVAL_MISSING_OPERAND, 0, 0},
    {"", EVAL_MISSING_OPERAND, 0, 0},
    {" \t\n\v\f\r", EVAL_MISSING_OPERAND, 0, 0},
    {"()", EVAL_MISSING_OPERAND, 0, 0},
    {"* 2", EVAL_MISSING_OPERAND, 0, 0},
    {"(1", EVAL_MISSING_PAREN, 0, 0},
    {"(1 2", EVAL_MISSING_PAREN, 0, 0},
    {"((1) (2))", EVAL_MISSING_PAREN, 0, 0},
    {"(1 $", EVAL_BAD_INPUT, 0, 0},
    {"(1 += 2)", EVAL_INVALID_OPERATOR, 0, 0},
    {"1)", EVAL_EXCESS_INPUT, 0, 0},
    {"1 2", EVAL_EXCESS_INPUT, 0, 0},
    {"1 (2)", EVAL_EXCESS_INPUT, 0, 0},
    {"1 !", EVAL_EXCESS_INPUT, 0, 0},
    {"$", EVAL_BAD_INPUT, 0, 0},
    {"1 $", EVAL_EXCESS_INPUT, 0, 0},
    {"1 + $", EVAL_BAD_INPUT, 0, 0},
    {"\x80", EVAL_BAD_INPUT, 0, 0},
    {"\x7f", EVAL_BAD_INPUT, 0, 0},
    {"1 +\x01 2", EVAL_BAD_INPUT, 0, 0},
    {"a += 1", EVAL_BAD_INPUT, 0, 0},
    {"1 += 1", EVAL_INVALID_OPERATOR, 0, 0},
    {"++5", EVAL_INVALID_OPERATOR, 0, 0},
    {"--5", EVAL_INVALID_OPERATOR, 0, 0},
    {"1 -= 1", EVAL_INVALID_OPERATOR, 0, 0},
    {"1 *= 1", EVAL_INVALID_OPERATOR, 0, 0},
    {"1 /= 1", EVAL_INVALID_OPERATOR, 0, 0},
    {"1 %= 1", EVAL_INVALID_OPERATOR, 0, 0},
    {"1 &= 1", EVAL_INVALID_OPERATOR, 0, 0},
    {"1 |= 1", EVAL_INVALID_OPERATOR, 0, 0},
    {"1 ^= 1", EVAL_INVALID_OPERATOR, 0, 0},
    {"1 <<= 1", EVAL_INVALID_OPERATOR, 0, 0},
    {"1 >>= 1", EVAL_INVALID_OPERATOR, 0, 0},
    {"1 + ++", EVAL_INVALID_OPERATOR, 0, 0},
    // Arithmetic errors, their priority and the short-circuit rule.
    {"0 ** 0", EVAL_DIVIDE_BY_ZERO, 0, 0},
    {"2 ** -1", EVAL_NEGATIVE_EXPONENT, 0, 0},
    {"5 % 0", EVAL_MODULO_BY_ZERO, 0, 0},
    {"1 / 0", EVAL_DIVIDE_BY_ZERO, 0, 0},
    {"0 && 1/0", OK, 0, 0},
    {"1 || 1/0", OK, 1, 0},
    {"1 && 1/0", EVAL_DIVIDE_BY_ZERO, 0, 0},
    {"0 || 1/0", EVAL_DIVIDE_BY_ZERO, 0, 0},
    {"1/0 || 1", EVAL_DIVIDE_BY_ZERO, 0, 0},
    {"0 && (1 % 0)", OK, 0, 0},
    {"0 && 1 +", EVAL_MISSING_OPERAND, 0, 0},
    {"1 || (1", EVAL_MISSING_PAREN, 0, 0},
    {"1/0 +", EVAL_MISSING_OPERAND, 0, 0},
    {"1/0 )", EVAL_DIVIDE_BY_ZERO, 0, 0},
    {"1/0 2", EVAL_DIVIDE_BY_ZERO, 0, 0},
    {"1/0 += 1", EVAL_DIVIDE_BY_ZERO, 0, 0},
    {"(1/0", EVAL_MISSING_PAREN, 0, 0},
    {"1 % 0 + 1 / 0", EVAL_MODULO_BY_ZERO, 0, 0},
    {"1 % 0 * 1 / 0", EVAL_DIVIDE_BY_ZERO, 0, 0},  // the later operator replaces
    {"(1 % 0) / 0", EVAL_DIVIDE_BY_ZERO, 0, 0},
    {"2 ** -1 ** 0", OK, 2, 0},  // (-1) ** 0 first
    {"2 ** 0 ** -1", EVAL_NEGATIVE_EXPONENT, 0, 0},
    {"-(1/0)", EVAL_DIVIDE_BY_ZERO, 0, 0},
    {"1 + (0 && 1/0)", OK, 1, 0},
    // White space anywhere between tokens.
    {"\n1\t+\r2\v*\f3 ", OK, 7, 0},
    {"  ( 1 )  ", OK, 1, 0},
};

TEST(Evaluate, TableOfExpressions) {
  for (const Case& c : kCases) {
    EvalOutcome out = evaluate_quietly(c.text);
    EXPECT_EQ(out.error, c.error) << "expression: " << c.text;
    // The value of a failed row is not compared, so the 0 written in those rows is just filler.
    if (c.error == EVAL_OK) {
      EXPECT_EQ(out.value, c.value) << "expression: " << c.text;
    }
    EXPECT_EQ(out.single_equals, c.single_equals) << "expression: " << c.text;
  }
}

// Nesting of 100000 levels would need as many machine frames in a recursive evaluator, so these
// inputs are kept away from ReferenceEvaluator and carry results worked out by hand.
TEST(Evaluate, DeepNestingNeedsNoMachineStack) {
  // Being a const int with a constant initializer, this can be read inside the lambdas below
  // without a capture.
  const int depth = 100000;
  struct Deep {
    std::string text;
    EvalError error;
    int value;
  };
  const Deep deep[] = {
      {std::string(depth, '(') + "7" + std::string(depth, ')'), OK, 7},
      {std::string(depth, '(') + "7" + std::string(depth - 1, ')'), EVAL_MISSING_PAREN, 0},
      {std::string(depth, '-') + "7", EVAL_INVALID_OPERATOR, 0},  // "--" is forbidden
      {[] {
         std::string s;
         // The space keeps the signs apart, because "--" is read as one invalid operator. The
         // number of signs is even, so the negations cancel and 7 remains.
         for (int i = 0; i < depth; i++) s += "- ";
         return s + "7";
       }(),
       OK, 7},
      {[] {
         std::string s;
         // Powers group to the right, so no "**" here can be applied until the last operand has
         // been read, and the whole chain has to be held pending.
         for (int i = 0; i < depth; i++) s += "1 ** ";
         return s + "1";
       }(),
       OK, 1},
      {[] {
         std::string s;
         // Leaves an addition and an open parenthesis pending at each level. The 100000 ones plus
         // the innermost 1 give depth + 1.
         for (int i = 0; i < depth; i++) s += "1 + (";
         s += "1";
         return s + std::string(depth, ')');
       }(),
       OK, depth + 1},
  };
  for (const Deep& d : deep) {
    EvalOutcome out = evaluate_quietly(d.text.c_str());
    // The texts are at least 100000 characters long, so a failure message shows just the first 20.
    EXPECT_EQ(out.error, d.error) << d.text.substr(0, 20);
    if (d.error == EVAL_OK) {
      EXPECT_EQ(out.value, d.value) << d.text.substr(0, 20);
    }
  }
}

// A direct transcription of the recursive evaluation rules, over a list of
// tokens: obviously right, though its recursion grows with the nesting.  The
// explicit-stack evaluator must agree with it on every generated expression.
class ReferenceEvaluator {
 public:
  // Takes pairs of token code and value. Codes below 10 are not binary operators: 0 bad input, 1
  // invalid number, 2 invalid operator, 3 end, 4 and 5 the parentheses, 6 "!", 7 "~", 8 a number.
  // From 10 up, the code divided by 10 is the precedence level, so "+" is 90 and "**" is 110.
  explicit ReferenceEvaluator(std::vector<std::pair<int, int>> tokens)
      : tokens_(std::move(tokens)) {
    // The end token is a sentinel: next() does not step past it, which keeps tokens_[pos_] in
    // range however often the end is read.
    tokens_.push_back({3, 0});
  }

  // Error numbers are cast straight to EvalError, so they must match its order. 1 to 3 are
  // arithmetic errors, which let parsing go on; 4 and above are syntax errors, which stop it at
  // once.
  EvalOutcome run() {
    EvalOutcome out;
    int v = 0;
    int e = unary(&v);
    e = binary(&v, e, 1);
    // Leftover input matters only if nothing has failed yet. That is why "1/0 )" stays a division
    // by zero while "1 )" becomes excess input.
    if (e == 0 && tokens_[pos_].first != 3) {
      int t = next(nullptr);
      e = t == 1 ? 8 : t == 2 ? 9 : 7;
    }
    out.error = static_cast<EvalError>(e);
    // The value is 0 after an error, and the random test compares it in that case too.
    out.value = e == 0 ? v : 0;
    out.single_equals = equals_;
    return out;
  }

 private:
  int next(int* value) {
    auto t = tokens_[pos_];
    if (pos_ + 1 < tokens_.size()) pos_++;
    last_ = t.first;
    if (value) *value = t.second;
    return t.first;
  }
  // Undoes one next() and no more, since last_ describes just the latest token read. Reading the
  // end did not move pos_, so there is nothing to undo then.
  void put_back() {
    if (last_ != 3) pos_--;
  }

  // Reads one operand with its prefix operators. The value goes to *v and the error number is
  // returned, 0 for none.
  int unary(int* v) {
    int t = next(v);
    switch (t) {
      case 8:
        return 0;
      case 4: {
        int e = unary(v);
        e = binary(v, e, 1);
        // A syntax error inside the parentheses wins over a missing ")", but an arithmetic error
        // does not: "(1/0" reports the missing parenthesis, and "(1/0)" passes the division error
        // on.
        if (e > 3) return e;
        t = next(nullptr);
        return t == 5 ? e : t == 0 ? 6 : t == 1 ? 8 : t == 2 ? 9 : 5;
      }
      case 90:
        return unary(v);
      case 91:
      case 6:
      case 7: {
        int e = unary(v);
        // Negation is done on unsigned values so that -2147483648 wraps to itself instead of
        // overflowing.
        uint32_t u = static_cast<uint32_t>(*v);
        *v = t == 91 ? static_cast<int>(0u - u) : t == 6 ? *v == 0 : static_cast<int>(~u);
        return e;
      }
      case 0:
        return 6;
      case 1:
        return 8;
      case 2:
        return 9;
      default:
        return 4;
    }
  }

  // Precedence climbing: folds operators of level m or higher into *left, whose error so far is
  // err. The token that ends the loop is put back for the caller.
  int binary(int* left, int err, int m) {
    if (err > 3) return err;
    int op = next(nullptr);
    // Tokens that are not binary operators have codes below 10 and so level 0, which is under the
    // lowest m of 1 and ends the loop.
    int level = op / 10;
    while (level >= m) {
      int r = 0;
      int er = unary(&r);
      int n, nlevel;
      for (;;) {
        // Leaving before apply() means that the pending operator has no effect, so the "=" in "1 =
        // 1 + )" is not counted.
        if (er > 3) return er;
        n = next(nullptr);
        nlevel = n / 10;
        // An operator of the same or a lower level lets the pending one go first: "10 - 4 - 3"
        // gives 6, then 3. A higher one is folded into r beforehand: in "2 + 3 * 4", r becomes 12.
        // "**" is excepted so that it also yields to another "**" on its right.
        if (n != 110 && level >= nlevel) break;
        put_back();
        er = binary(&r, er, nlevel);
      }
      apply(op, left, r, &err, er);
      op = n;
      level = nlevel;
    }
    put_back();
    return err;
  }

  // Computes in 64 bits and cuts the result to 32 at the end, which gives the wrap-around:
  // 2147483647 + 1 becomes -2147483648, and -2147483648 / -1 does not overflow on the way.
  void apply(int op, int* left, int r, int* err, int er) {
    int64_t l = *left;
    int set = 0;
    // Tells whether an error in the right operand counts; "&&" and "||" clear it when the left
    // side already decides the result.
    bool keep = true;
    int64_t v = 0;
    switch (op) {
      case 90: v = l + r; break;
      case 91: v = l - r; break;
      case 100: v = l * r; break;
      case 101:
        // On a zero divisor the left value is kept, so later operators still have an operand to
        // work with while parsing continues.
        if (r == 0) set = 1, v = l; else v = l / r;
        break;
      case 102:
        if (r == 0) set = 2, v = l; else v = l % r;
        break;
      case 110:
        // The sign is tested first, so 0 ** -1 is a negative exponent, while 0 ** 0 is reported as
        // a division by zero.
        if (r < 0) set = 3, v = l;
        else if (l == 0 && r == 0) set = 1, v = l;
        else {
          // Squares and multiplies modulo 2^32. Both factors stay below 2^32, so a product fits in
          // 64 bits. For 3 ** 5, p becomes 3, b goes 9 then 81, and p ends at 3 * 81 = 243.
          uint64_t p = 1, b = static_cast<uint32_t>(l);
          for (uint32_t e = r; e; e >>= 1, b = b * b % (1ull << 32))
            if (e & 1) p = p * b % (1ull << 32);
          v = static_cast<int>(static_cast<uint32_t>(p));
        }
        break;
      // The count is taken modulo 32, so 1 << 33 is 1 << 1 = 2, and 1 << -1 shifts by 31.
      case 80: v = static_cast<uint32_t>(l) << (r & 31); break;
      case 81: v = static_cast<int>(l) >> (r & 31); break;
      case 70: v = l > r; break;
      case 71: v = l >= r; break;
      case 72: v = l < r; break;
      case 73: v = l <= r; break;
      // Counted here, on application, and therefore also inside an operand that "&&" or "||" goes
      // on to ignore.
      case 60: equals_++; v = l == r; break;
      case 61: v = l == r; break;
      case 62: v = l != r; break;
      case 50: v = l & r; break;
      case 40: v = l ^ r; break;
      case 30: v = l | r; break;
      // Both sides have been parsed and evaluated by now; short-circuiting drops only the right
      // side's arithmetic error. "0 && 1/0" is 0 without error, but "0 && 1 +" still lacks an
      // operand.
      case 20: v = l && r; keep = l != 0; break;
      case 10: v = l || r; keep = l == 0; break;
    }
    // A new error replaces an earlier one, so "1 % 0 * 1 / 0" ends as a division by zero.
    // Otherwise the left operand's error comes before the right's, so "1 % 0 + 1 / 0" stays a
    // modulo error.
    if (set) *err = set;
    else if (*err == 0 && keep) *err = er;
    *left = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
  }

  std::vector<std::pair<int, int>> tokens_;
  size_t pos_ = 0;
  int last_ = 3;
  int equals_ = 0;
};

// A piece of generated text together with the token code that ReferenceEvaluator expects for it.
struct Word {
  const char* text;
  int code;  // token code; -1 for "-1", which reads as two tokens
  int value;
};

// The numbers are chosen to hit zero divisors, -1 divisors and wrap-around.
const Word kNumbers[] = {{"0", 8, 0}, {"1", 8, 1}, {"2", 8, 2}, {"3", 8, 3},
                         {"-1", -1, 0}, {"2147483647", 8, 2147483647}};
// "-" and "+" have the same codes here as in kBinary; their position decides which meaning
// applies.
const Word kUnary[] = {{"!", 6, 0}, {"~", 7, 0}, {"-", 91, 0}, {"+", 90, 0}};
const Word kBinary[] = {
    {"||", 10, 0}, {"&&", 20, 0}, {"|", 30, 0},  {"^", 40, 0},  {"&", 50, 0},
    {"=", 60, 0},  {"==", 61, 0}, {"!=", 62, 0}, {">", 70, 0},  {">=", 71, 0},
    {"<", 72, 0},  {"<=", 73, 0}, {"<<", 80, 0}, {">>", 81, 0}, {"+", 90, 0},
    {"-", 91, 0},  {"*", 100, 0}, {"/", 101, 0}, {"%", 102, 0}, {"**", 110, 0}};
// Pieces that break an expression: stray parentheses and the three kinds of unusable token.
const Word kNoise[] = {{"(", 4, 0}, {")", 5, 0}, {"$", 0, 0}, {"08", 1, 0}, {"+=", 2, 0}};

template <size_t N>
const Word& pick(std::mt19937& rng, const Word (&words)[N]) {
  return words[rng() % N];
}

// A well-formed expression of random shape.
void generate(std::mt19937& rng, int depth, std::vector<Word>& out) {
  // A depth of 0 forces a plain number, which ends the recursion. Otherwise half of the draws,
  // shapes 3 to 5, make a binary expression.
  unsigned shape = depth <= 0 ? 0 : rng() % 6;
  if (shape == 0) {
    out.push_back(pick(rng, kNumbers));
  } else if (shape == 1) {
    out.push_back(pick(rng, kUnary));
    generate(rng, depth - 1, out);
  } else if (shape == 2) {
    out.push_back({"(", 4, 0});
    generate(rng, depth - 1, out);
    out.push_back({")", 5, 0});
  } else {
    generate(rng, depth - 1, out);
    out.push_back(pick(rng, kBinary));
    generate(rng, depth - 1, out);
  }
}

TEST(Evaluate, AgreesWithRecursiveRulesOnGeneratedExpressions) {
  // The fixed seed repeats the same expressions on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 100000; round++) {
    std::vector<Word> words;
    generate(rng, 1 + static_cast<int>(rng() % 5), words);
    // Most expressions are damaged a little, to reach the syntax errors and
    // their interplay with arithmetic errors.
    if (rng() % 3) {
      // The position may be one past the last word, which allows appending. A removal drawn for
      // that position has no word to remove and inserts noise instead.
      size_t at = rng() % (words.size() + 1);
      unsigned how = rng() % 4;
      const Word& w = how == 0 ? pick(rng, kBinary) : how == 1 ? pick(rng, kNumbers)
                                                               : pick(rng, kNoise);
      if (how == 3 && at < words.size())
        words.erase(words.begin() + at);
      else
        words.insert(words.begin() + at, w);
    }
    std::string text;
    std::vector<std::pair<int, int>> tokens;
    for (const Word& w : words) {
      text += w.text;
      // Without the space, neighbouring words could merge into another token, such as "-" and "-"
      // into "--", and the text would no longer match the token list.
      text += ' ';
      if (w.code == -1) {
        // "-1" serves both as a negative number and, after another operand, as a subtraction of 1;
        // the two tokens cover both readings.
        tokens.push_back({91, 0});
        tokens.push_back({8, 1});
      } else {
        tokens.push_back({w.code, w.value});
      }
    }
    EvalOutcome expected = ReferenceEvaluator(tokens).run();
    EvalOutcome got = evaluate_quietly(text.c_str());
    ASSERT_EQ(got.error, expected.error) << "expression: " << text;
    ASSERT_EQ(got.value, expected.value) << "expression: " << text;
    ASSERT_EQ(got.single_equals, expected.single_equals) << "expression: " << text;
  }
}

TEST(Evaluate, ReportsExactlyOneMessage) {
  // Messages as they read with no input line current.
  set_program_names("tq");
  location_line = 0;
  struct Report {
    const char* text;
    bool ok;
    const char* messages;
    int run_status;
  };
  // The "1 = 1)" row shows that the warning comes before the error. "100%" must come out
  // unchanged, so the expression cannot be used as a format string. In this table an invalid
  // operator is the one error that also sets the run status.
  const Report reports[] = {
      {"1+1", true, "", 0},
      {"1 = 1", true, "tq: Warning: recommend ==, not =, for equality operator\n", 0},
      {"1/0", false, "tq: divide by zero in eval: 1/0\n", 0},
      {"5%0", false, "tq: modulo by zero in eval: 5%0\n", 0},
      {"2**-1", false, "tq: negative exponent in eval: 2**-1\n", 0},
      {"1+", false, "tq: bad expression in eval: 1+\n", 0},
      {"(1", false, "tq: bad expression in eval (missing right parenthesis): (1\n", 0},
      {"$", false, "tq: bad expression in eval (bad input): $\n", 0},
      {"1 2", false, "tq: bad expression in eval (excess input): 1 2\n", 0},
      {"08", false, "tq: invalid number in eval: 08\n", 0},
      {"1 = 1)", false,
       "tq: Warning: recommend ==, not =, for equality operator\n"
       "tq: bad expression in eval (excess input): 1 = 1)\n",
       0},
      {"100%", false, "tq: bad expression in eval: 100%\n", 0},
      {"1 += 1", false, "tq: invalid operator in eval: 1 += 1\n", 1},
  };
  for (const Report& r : reports) {
    // The status is global and outlasts a call, so it is cleared before each row and again after
    // the loop for later tests.
    run_status = 0;
    testing::internal::CaptureStderr();
    int value = -99;
    bool ok = evaluate(r.text, &value);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, r.ok) << r.text;
    EXPECT_EQ(err, r.messages) << r.text;
    EXPECT_EQ(run_status, r.run_status) << r.text;
  }
  run_status = 0;
}

}  // namespace
