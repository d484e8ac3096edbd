// Program driver: start-up, the command line, feeding the input files to the
// expansion engine, the wrap-up passes and the end of the run.
#pragma once

/// Runs the whole program; never returns.
[[noreturn]] void tq_main(int argc, char** argv);
