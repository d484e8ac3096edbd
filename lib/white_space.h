// White space as the numeric conversions of the C library see it (strtol
// skips it in front of a number): space, tab, newline, vertical tab, form
// feed and carriage return, whatever the locale.  The blanks the engine
// skips in front of an argument, the leading white space the numeric
// arguments warn about, and the white space between the tokens of an
// expression are all this one set.
#pragma once

inline bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
