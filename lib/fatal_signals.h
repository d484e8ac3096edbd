// The termination signals (every signal whose default action ends the
// process, except SIGKILL, SIGSTOP and the internal-error signals SIGSEGV,
// SIGABRT, SIGILL, SIGFPE and SIGBUS; less those ignored at start) and the
// clean-up actions that run when one arrives; the process then dies by that
// signal.
#pragma once

#include <csignal>

/// Adds an async-signal-safe action; the first call installs the handlers.
/// Actions run last registered first, each at most once.
void at_fatal_signal(void (*action)());
/// Blocking nests: only the outermost pair changes the signal mask.
void block_fatal_signals();
void unblock_fatal_signals();
/// Runs the registered actions now (async-signal-safe, each at most once),
/// without re-raising anything.  The fatal-signal handler and the
/// stack-overflow exit call it so that temporary files do not outlive them.
void run_fatal_signal_actions();
/// The set (computed on first use).
const sigset_t* fatal_signal_set();
