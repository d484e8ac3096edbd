// Runs the whole program in this process, one input after the other: its
// exit() becomes a return to the caller (tests and fuzz targets link copies
// of its libraries whose system calls go through in_process.cc, see
// CMakeLists.txt), and reset_program_state then puts every module back to
// its start-up state.
//
// Nothing a run does may outlive it or reach the rest of the system.  The
// run sees the file system the sandbox of fork_runner.h gives a child: an
// empty root holding /tmp, which is the working directory and TMPDIR.  Here
// that root is a scratch directory of this process, emptied after every
// run, and every name the program opens, creates, renames, removes or asks
// about is mapped into it; so spilled diversions, debug files, frozen output
// and files the input writes and then reads all run here.  What only the
// real sandbox can answer marks the run as needing it: its result does not
// count and the caller runs the input again there.  That is a name under
// /proc, a name with a ".." component (it could leave the scratch
// directory), a change of the root directory or of a name directly in it
// (the sandboxed user may not write there) and signalling a process.  A
// command fails to start, as it does in the sandbox, which has no shell.
// The program's own fatal-signal handlers and its stack-overflow detector
// are not installed, so a crash reaches the sanitizer, and deep recursion
// ends at the nesting limit (-L).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fork_runner.h"

/// The work a run may do, counted as its macro calls end.  A macro program
/// may loop for ever by design; a run past either limit is stopped at the
/// end of its next call, as a pass.  Counts rather than a time keep the
/// runs of one input the same.
struct WorkBudget {
  unsigned long calls = 0;
  unsigned long expansion_bytes = 0;  // the sum of the calls' expansions
};

struct InProcessRun {
  int status = 0;              // the exit status
  bool needs_sandbox = false;  // it asked for what only the sandbox can answer
  bool stopped = false;        // stopped at its budget
  WorkBudget used;             // the work it did
};

/// Runs tq_main(argv) with `input` as standard input, after placing `files`
/// in its working directory.  Standard output and standard error stay
/// whatever descriptors 1 and 2 are; what the program buffered for them is
/// written out before the state is reset.
InProcessRun run_program_in_process(const std::vector<std::string>& argv,
                                    const std::vector<SandboxFile>& files,
                                    const uint8_t* input, size_t size, WorkBudget budget);
