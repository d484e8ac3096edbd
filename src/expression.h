// The integer expression language of eval: 32-bit signed arithmetic with
// wrap-around, C-like operators and radix-prefixed numbers.
#pragma once

/// Why an evaluation failed.  1 to 3 are arithmetic errors, which let the
/// parse go on; the others end it at the offending token.
enum EvalError : int {
  EVAL_OK = 0,
  EVAL_DIVIDE_BY_ZERO = 1,  // also 0 ** 0
  EVAL_MODULO_BY_ZERO = 2,
  EVAL_NEGATIVE_EXPONENT = 3,
  EVAL_MISSING_OPERAND = 4,
  EVAL_MISSING_PAREN = 5,
  EVAL_BAD_INPUT = 6,
  EVAL_EXCESS_INPUT = 7,
  EVAL_INVALID_NUMBER = 8,
  EVAL_INVALID_OPERATOR = 9,
};

struct EvalOutcome {
  EvalError error = EVAL_OK;
  int value = 0;          // meaningful only without error
  int single_equals = 0;  // how many times a lone "=" was applied
};

/// Parses and evaluates the whole text without reporting anything.
EvalOutcome evaluate_quietly(const char* text);
/// The message of an error, with one %s for the expression text.
const char* eval_error_message(EvalError error);
/// Evaluates the whole text.  On failure reports the one message of the
/// error (as a warning; "invalid operator" also sets run_status) and returns
/// false.
bool evaluate(const char* text, int* value);

/// Tests that run the program more than once in one process: frees the
/// parser's stacks.
void expression_reset_for_testing();
