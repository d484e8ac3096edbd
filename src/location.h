// The current location: the file and the line that reading has reached,
// named by messages, sync lines, __file__ and __line__.  The input stack
// keeps it (input.h has the functions that move it); the rest of the
// program only reads it.
#pragma once

/// A file name (never null; "" for none) and a line (0: none).
struct Location {
  const char* file;
  int line;
};

/// The current location, written by the input module alone.
extern const char* location_file;
extern int location_line;
