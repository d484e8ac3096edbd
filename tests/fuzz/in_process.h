// Runs the whole program in this process, one input after the other: its
// exit() becomes a return to the caller (the code is linked with the
// wrappers of in_process.cc, see CMakeLists.txt), and reset_program_state
// then puts every module back to its start-up state.
//
// Nothing a run does may outlive it or reach the system, so while the
// program runs here every call that opens or creates a file or renames one
// fails with EACCES, and the run is marked as needing the sandbox
// (fork_runner.h): its result does not count and the caller runs the input
// again there.  Two kinds of call fail at once as they would in the sandbox,
// with ENOENT and without reaching the system: reading a name that cannot
// exist there, and starting a command (the sandbox has no shell).  The program's own fatal-signal handlers and its
// stack-overflow detector are not installed either, so a crash reaches the
// sanitizer, and deep recursion ends at the nesting limit (-L).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct InProcessRun {
  int status = 0;              // the exit status
  bool needs_sandbox = false;  // it tried to open a file or start a command
  bool stopped = false;        // still making macro calls at the time limit
};

/// Runs tq_main(argv) with `input` as standard input.  Standard output and
/// standard error stay whatever descriptors 1 and 2 are; what the program
/// buffered for them is written out before the state is reset.  A run
/// still making calls after `milliseconds` is stopped at a call soon after.
InProcessRun run_program_in_process(const std::vector<std::string>& argv,
                                    const uint8_t* input, size_t size, unsigned milliseconds);
