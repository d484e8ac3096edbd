#include "fatal_signals.h"
#include "unimplemented.h"

void at_fatal_signal(void (*)()) { TQ_UNIMPLEMENTED("at_fatal_signal"); }
void run_fatal_signal_actions() {}
void block_fatal_signals() {}
void unblock_fatal_signals() {}
const sigset_t* fatal_signal_set() { TQ_UNIMPLEMENTED("fatal_signal_set"); }
