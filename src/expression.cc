#include "expression.h"
#include "unimplemented.h"

bool evaluate(const char*, int*) { TQ_UNIMPLEMENTED("evaluate"); }
