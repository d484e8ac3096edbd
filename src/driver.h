// Program driver: start-up, the command line, feeding the input files to the
// expansion engine, the wrap-up passes and the end of the run.
#pragma once

/// Runs the whole program; never returns.
[[noreturn]] void tq_main(int argc, char** argv);

/// For tests that run the program more than once in one process (a unit
/// test, the in-process fuzz target): after tq_main has ended by exit() --
/// at its end, by tqexit or by a fatal error, which the test turns into a
/// return -- every module goes back to its state at start-up and frees what
/// it owns.  What standard output's buffer still holds is dropped (flush it
/// first to keep it).  Runs that spilled a diversion, wrote a file or
/// started a command are not repeated this way.
void reset_program_state();
