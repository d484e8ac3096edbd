// Runs the whole program in a forked child, so that fuzz targets can feed it
// inputs although it ends every run with exit().  The parent turns a crash of
// the child into a crash of the fuzzer, which then saves the input.
//
// The child runs inside an empty directory made its root (chroot), as an
// unprivileged user, so that shell commands a generated input may ask for
// cannot run (there is no /bin/sh) and files it writes stay in that
// directory.  Setting that up needs root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// A file placed in the child's working directory before the run.
struct SandboxFile {
  std::string name;
  std::string content;
};

/// Runs tq_main(argv) in the sandbox with standard input fed from `input`.
/// Traps when the child died by an unexpected signal, was stopped by a
/// sanitizer, ended with the program's own crash report, leaked memory, or
/// hung: was still running after `seconds` and then made no macro call for
/// four seconds (one still making calls is a macro loop, stopped as a pass).  The child's coverage is handed back to the
/// fuzzer.
void run_program_in_child(const std::vector<std::string>& argv,
                          const std::vector<SandboxFile>& files,
                          const uint8_t* input, size_t size, unsigned seconds);
