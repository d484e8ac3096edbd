// The integer expression language of eval: 32-bit signed arithmetic with
// wrap-around, C-like operators and radix-prefixed numbers.
#pragma once

/// Evaluates the whole text.  On failure reports the one message of the
/// error (as a warning; "invalid operator" also sets run_status) and returns
/// false.
bool evaluate(const char* text, int* value);
