#include "frozen_state.h"
#include "unimplemented.h"

void write_frozen_state(const char*) { TQ_UNIMPLEMENTED("write_frozen_state"); }
void read_frozen_state(const char*) { TQ_UNIMPLEMENTED("read_frozen_state"); }
