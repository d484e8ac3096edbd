// The frozen-file reader on arbitrary files: the input is the file that -R
// reloads; the run then lists and re-freezes what it read.  It runs in this
// process like the whole-program target (program_fuzz.cc), with the same
// small table and the same switch to the sandbox (TQ_FUZZ_FORK=1).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fork_runner.h"
#include "in_process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool fork_always = getenv("TQ_FUZZ_FORK") != nullptr;
  static const std::vector<std::string> kArgv = {"tq",      "-H", "509",    "-R",
                                                 "state.f", "-F", "again.f"};
  static const uint8_t kInput[] = "dumpdef`'divnum\n";
  // The input calls two builtins, unless the state file made them text
  // macros that call themselves.
  static constexpr WorkBudget kBudget = {100, 1 << 24};
  std::vector<SandboxFile> files = {
      {"state.f", std::string(reinterpret_cast<const char*>(data), size)}};
  if (!fork_always &&
      !run_program_in_process(kArgv, files, kInput, sizeof kInput - 1, kBudget).needs_sandbox)
    return 0;
  run_program_in_child(kArgv, files, kInput, sizeof kInput - 1, 1);
  return 0;
}
