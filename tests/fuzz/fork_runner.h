// Runs the whole program in a forked child, so that fuzz targets can feed it
// inputs although it ends every run with exit().  The parent turns a crash of
// the child into a crash of the fuzzer, which then saves the input.
//
// The child runs inside an empty directory made its root (chroot), so that
// shell commands a generated input may ask for cannot run (there is no
// /bin/sh) and files it writes stay in that directory.  That needs root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// A file placed in the sandbox root before the run.
struct SandboxFile {
  std::string name;
  std::string content;
};

/// Runs tq_main(argv) in the sandbox with standard input fed from `input`.
/// A child that runs longer than `seconds` is stopped and counts as fine:
/// macro programs may loop for ever by design.  Traps when the child died by
/// an unexpected signal, or its standard error shows the program's own crash
/// report or a sanitizer report.
void run_program_in_child(const std::vector<std::string>& argv,
                          const std::vector<SandboxFile>& files,
                          const uint8_t* input, size_t size, unsigned seconds);
