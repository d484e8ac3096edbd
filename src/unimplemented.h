// Temporary: marks code that a later change fills in.  Removed once every
// module is complete.
#pragma once

#include <cstdio>
#include <cstdlib>

#define TQ_UNIMPLEMENTED(what)                                   \
  do {                                                           \
    fprintf(stderr, "tq: not implemented yet: %s\n", what);      \
    exit(70);                                                    \
  } while (0)
