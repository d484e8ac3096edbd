// The evaluator is an operator-precedence parser that evaluates as it reads.
// It keeps its pending operators and operands on explicit stacks instead of
// recursing, so that deeply nested parentheses or long chains of unary and
// right-associative operators cannot exhaust the machine stack.
//
// Every operand carries its own arithmetic error (division by zero and the
// like).  Such errors do not stop the parse; they travel with the value and
// are merged when an operator is applied, so that the one reported in the end
// is the one a left-to-right reading makes responsible.  Syntax errors stop
// the parse at the offending token.
#include "expression.h"

#include <cstdint>
#include <vector>

#include "diagnostics.h"
#include "white_space.h"

namespace {

// Token codes; code / 10 is the binary precedence level (0: not binary).
enum TokenCode : int {
  T_BAD = 0,
  T_INVALID_NUMBER = 1,
  T_FORBIDDEN = 2,  // assignment and increment operators
  T_END = 3,
  T_OPEN = 4,
  T_CLOSE = 5,
  T_NOT = 6,
  T_COMPL = 7,
  T_NUMBER = 8,
  T_LOR = 10,
  T_LAND = 20,
  T_OR = 30,
  T_XOR = 40,
  T_AND = 50,
  T_ASSIGN = 60,  // a lone "=", read as "==" with a warning
  T_EQ = 61,
  T_NE = 62,
  T_GT = 70,
  T_GE = 71,
  T_LT = 72,
  T_LE = 73,
  T_SHL = 80,
  T_SHR = 81,
  T_PLUS = 90,
  T_MINUS = 91,
  T_TIMES = 100,
  T_DIVIDE = 101,
  T_MODULO = 102,
  T_POWER = 110,
};

// Unary minus on the operator stack (binary minus keeps T_MINUS).
constexpr int kNegate = -1;

struct Scanner {
  const unsigned char* pos;
};

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The value of a letter or digit as a digit of any base; 99 for other bytes.
unsigned digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}
bool is_alnum(unsigned char c) { return digit_value(c) != 99; }

// Reads a number starting at the digit at p.  Literals wrap like every other
// value, so the accumulation is done unsigned.
int scan_number(const unsigned char*& p, int* value) {
  unsigned base = 10;
  if (*p == '0') {
    unsigned char c = p[1];
    if (c == 'x' || c == 'X') {
      base = 16;
      p += 2;
    } else if (c == 'b' || c == 'B') {
      base = 2;
      p += 2;
    } else if (c == 'r' || c == 'R') {
      p += 2;
      if (!is_digit(*p)) return T_INVALID_NUMBER;
      unsigned radix = 0;
      for (; is_digit(*p); p++)
        if (radix <= 36) radix = radix * 10 + (*p - '0');
      if (*p != ':' || radix < 1 || radix > 36) return T_INVALID_NUMBER;
      p++;
      base = radix;
    } else {
      base = 8;  // the leading 0 stays part of the digits
    }
  }
  if (!is_alnum(*p)) return T_INVALID_NUMBER;
  bool valid = true;
  uint32_t v = 0;
  if (base == 1) {
    // Unary: zeros, then ones; the value counts the ones.
    bool seen_one = false;
    for (; is_alnum(*p); p++) {
      if (*p == '1')
        seen_one = true, v++;
      else if (*p != '0' || seen_one)
        valid = false;
    }
  } else {
    for (; is_alnum(*p); p++) {
      unsigned d = digit_value(*p);
      if (d >= base) valid = false;
      v = v * base + d;
    }
  }
  if (!valid) return T_INVALID_NUMBER;
  *value = static_cast<int>(v);
  return T_NUMBER;
}

// Reads one token.  *value is set for numbers only.
int next_eval_token(Scanner& s, int* value) {
  const unsigned char* p = s.pos;
  while (is_blank(*p)) p++;
  unsigned char c = *p;
  int code;
  if (c == 0) {
    s.pos = p;
    return T_END;
  }
  if (is_digit(c)) {
    code = scan_number(p, value);
    s.pos = p;
    return code;
  }
  unsigned char n = p[1];
  p++;
  switch (c) {
    case '+':
      code = n == '+' || n == '=' ? T_FORBIDDEN : T_PLUS;
      break;
    case '-':
      code = n == '-' || n == '=' ? T_FORBIDDEN : T_MINUS;
      break;
    case '*':
      if (n == '=')
        code = T_FORBIDDEN;
      else if (n == '*')
        code = T_POWER, p++;
      else
        code = T_TIMES;
      break;
    case '/':
      code = n == '=' ? T_FORBIDDEN : T_DIVIDE;
      break;
    case '%':
      code = n == '=' ? T_FORBIDDEN : T_MODULO;
      break;
    case '^':
      code = n == '=' ? T_FORBIDDEN : T_XOR;
      break;
    case '&':
      if (n == '=')
        code = T_FORBIDDEN;
      else if (n == '&')
        code = T_LAND, p++;
      else
        code = T_AND;
      break;
    case '|':
      if (n == '=')
        code = T_FORBIDDEN;
      else if (n == '|')
        code = T_LOR, p++;
      else
        code = T_OR;
      break;
    case '<':
      if (n == '<' && p[1] == '=')
        code = T_FORBIDDEN;
      else if (n == '<')
        code = T_SHL, p++;
      else if (n == '=')
        code = T_LE, p++;
      else
        code = T_LT;
      break;
    case '>':
      if (n == '>' && p[1] == '=')
        code = T_FORBIDDEN;
      else if (n == '>')
        code = T_SHR, p++;
      else if (n == '=')
        code = T_GE, p++;
      else
        code = T_GT;
      break;
    case '=':
      if (n == '=')
        code = T_EQ, p++;
      else
        code = T_ASSIGN;
      break;
    case '!':
      if (n == '=')
        code = T_NE, p++;
      else
        code = T_NOT;
      break;
    case '~':
      code = T_COMPL;
      break;
    case '(':
      code = T_OPEN;
      break;
    case ')':
      code = T_CLOSE;
      break;
    default:
      code = T_BAD;
      break;
  }
  s.pos = p;
  return code;
}

// The syntax error for a token that cannot stand where it was read; tokens
// that are not wrong in themselves get the error of the place.
EvalError misplaced(int token, EvalError of_place) {
  switch (token) {
    case T_BAD:
      return EVAL_BAD_INPUT;
    case T_INVALID_NUMBER:
      return EVAL_INVALID_NUMBER;
    case T_FORBIDDEN:
      return EVAL_INVALID_OPERATOR;
    default:
      return of_place;
  }
}

struct Operand {
  int value;
  EvalError error;  // arithmetic error met while computing it, or EVAL_OK
};

uint32_t power(uint32_t base, uint32_t exponent) {
  uint32_t result = 1;
  for (; exponent; exponent >>= 1) {
    if (exponent & 1) result *= base;
    base *= base;
  }
  return result;
}

// Applies a binary operator to l and r, leaving the result in l.
void apply_binary(int op, Operand& l, const Operand& r, int* single_equals) {
  const int a = l.value, b = r.value;
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  EvalError raised = EVAL_OK;
  bool right_error_counts = true;
  int v;
  switch (op) {
    case T_PLUS:
      v = static_cast<int>(ua + ub);
      break;
    case T_MINUS:
      v = static_cast<int>(ua - ub);
      break;
    case T_TIMES:
      v = static_cast<int>(ua * ub);
      break;
    case T_DIVIDE:
      if (b == 0)
        raised = EVAL_DIVIDE_BY_ZERO, v = a;
      else if (b == -1)
        v = static_cast<int>(0u - ua);  // INT_MIN / -1 wraps to itself
      else
        v = a / b;
      break;
    case T_MODULO:
      if (b == 0)
        raised = EVAL_MODULO_BY_ZERO, v = a;
      else if (b == -1)
        v = 0;
      else
        v = a % b;
      break;
    case T_POWER:
      if (b < 0)
        raised = EVAL_NEGATIVE_EXPONENT, v = a;
      else if (a == 0 && b == 0)
        raised = EVAL_DIVIDE_BY_ZERO, v = a;
      else
        v = static_cast<int>(power(ua, ub));
      break;
    case T_SHL:
      v = static_cast<int>(ua << (ub & 31));
      break;
    case T_SHR:
      v = a >> (ub & 31);  // arithmetic: the sign bit is copied in
      break;
    case T_GT:
      v = a > b;
      break;
    case T_GE:
      v = a >= b;
      break;
    case T_LT:
      v = a < b;
      break;
    case T_LE:
      v = a <= b;
      break;
    case T_ASSIGN:
      ++*single_equals;
      v = a == b;
      break;
    case T_EQ:
      v = a == b;
      break;
    case T_NE:
      v = a != b;
      break;
    case T_AND:
      v = a & b;
      break;
    case T_XOR:
      v = a ^ b;
      break;
    case T_OR:
      v = a | b;
      break;
    case T_LAND:
      // Both sides are always evaluated, but when the left side decides,
      // whatever went wrong on the right does not matter.
      v = a != 0 && b != 0;
      right_error_counts = a != 0;
      break;
    case T_LOR:
      v = a != 0 || b != 0;
      right_error_counts = a == 0;
      break;
    default:
      internal_error("unexpected operator in evaluate ()");
  }
  if (raised != EVAL_OK)
    l.error = raised;
  else if (l.error == EVAL_OK && right_error_counts)
    l.error = r.error;
  l.value = v;
}

// The parser's state: its stacks, kept between calls so that evaluating
// does not allocate once they have grown to the usual depth.
struct Parser {
  std::vector<Operand> operands;
  std::vector<int> operators;  // token codes, T_OPEN and kNegate
  int equals_applied = 0;
};
Parser P;

void apply_unary_operators() {
  Operand& x = P.operands.back();
  while (!P.operators.empty()) {
    int op = P.operators.back();
    if (op == kNegate)
      x.value = static_cast<int>(0u - static_cast<uint32_t>(x.value));
    else if (op == T_NOT)
      x.value = x.value == 0;
    else if (op == T_COMPL)
      x.value = ~x.value;
    else
      break;
    P.operators.pop_back();
  }
}

// Applies the pending binary operators of the current parenthesis level
// whose level is at least min_level.
void reduce(int min_level) {
  while (!P.operators.empty() && P.operators.back() >= 10 && P.operators.back() / 10 >= min_level) {
    int op = P.operators.back();
    P.operators.pop_back();
    Operand r = P.operands.back();
    P.operands.pop_back();
    apply_binary(op, P.operands.back(), r, &P.equals_applied);
  }
}

EvalOutcome parse(const char* text) {
  Scanner s{reinterpret_cast<const unsigned char*>(text)};
  EvalOutcome out;
  int open_parens = 0;
  bool want_operand = true;
  for (;;) {
    int number = 0;
    int token = next_eval_token(s, &number);
    if (want_operand) {
      switch (token) {
        case T_NUMBER:
          P.operands.push_back({number, EVAL_OK});
          apply_unary_operators();
          want_operand = false;
          break;
        case T_OPEN:
          P.operators.push_back(T_OPEN);
          open_parens++;
          break;
        case T_PLUS:
          break;
        case T_MINUS:
          P.operators.push_back(kNegate);
          break;
        case T_NOT:
        case T_COMPL:
          P.operators.push_back(token);
          break;
        default:
          out.error = misplaced(token, EVAL_MISSING_OPERAND);
          return out;
      }
      continue;
    }
    int level = token / 10;
    if (level > 0) {
      // "**" groups to the right, so it never completes an earlier "**".
      if (token != T_POWER) reduce(level);
      P.operators.push_back(token);
      want_operand = true;
      continue;
    }
    // Anything that is not a binary operator ends the current level.
    reduce(1);
    if (open_parens > 0) {
      if (token != T_CLOSE) {
        out.error = misplaced(token, EVAL_MISSING_PAREN);
        return out;
      }
      P.operators.pop_back();  // its "("
      open_parens--;
      apply_unary_operators();
      continue;
    }
    const Operand& whole = P.operands.back();
    if (whole.error != EVAL_OK) {
      // An arithmetic error already decides; what follows is not examined.
      out.error = whole.error;
    } else if (token == T_END) {
      out.value = whole.value;
    } else if (token == T_INVALID_NUMBER) {
      out.error = EVAL_INVALID_NUMBER;
    } else if (token == T_FORBIDDEN) {
      out.error = EVAL_INVALID_OPERATOR;
    } else {
      out.error = EVAL_EXCESS_INPUT;
    }
    return out;
  }
}

}  // namespace

EvalOutcome evaluate_quietly(const char* text) {
  P.operands.clear();
  P.operators.clear();
  P.equals_applied = 0;
  EvalOutcome out = parse(text);
  out.single_equals = P.equals_applied;
  // Give back what a pathological expression made the stacks grow to.
  constexpr size_t kKeep = 1024;
  if (P.operands.capacity() > kKeep) std::vector<Operand>().swap(P.operands);
  if (P.operators.capacity() > kKeep) std::vector<int>().swap(P.operators);
  return out;
}

const char* eval_error_message(EvalError error) {
  switch (error) {
    case EVAL_DIVIDE_BY_ZERO:
      return "divide by zero in eval: %s";
    case EVAL_MODULO_BY_ZERO:
      return "modulo by zero in eval: %s";
    case EVAL_NEGATIVE_EXPONENT:
      return "negative exponent in eval: %s";
    case EVAL_MISSING_OPERAND:
      return "bad expression in eval: %s";
    case EVAL_MISSING_PAREN:
      return "bad expression in eval (missing right parenthesis): %s";
    case EVAL_BAD_INPUT:
      return "bad expression in eval (bad input): %s";
    case EVAL_EXCESS_INPUT:
      return "bad expression in eval (excess input): %s";
    case EVAL_INVALID_NUMBER:
      return "invalid number in eval: %s";
    case EVAL_INVALID_OPERATOR:
      return "invalid operator in eval: %s";
    case EVAL_OK:
      break;
  }
  return nullptr;
}

bool evaluate(const char* text, int* value) {
  EvalOutcome out = evaluate_quietly(text);
  for (int i = 0; i < out.single_equals; i++)
    report_warning("Warning: recommend ==, not =, for equality operator");
  if (out.error == EVAL_OK) {
    *value = out.value;
    return true;
  }
  const char* message = eval_error_message(out.error);
  if (message == nullptr) internal_error("bad error code in evaluate ()");
  if (out.error == EVAL_INVALID_OPERATOR)
    report_error(0, message, text);
  else
    report_warning(message, text);
  return false;
}

void expression_reset_for_testing() { P = Parser(); }
