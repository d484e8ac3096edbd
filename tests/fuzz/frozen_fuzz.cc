// The frozen-file reader on arbitrary files: the input is the file that -R
// reloads; the run then lists and re-freezes what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fork_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string content(reinterpret_cast<const char*>(data), size);
  static const uint8_t kInput[] = "dumpdef`'divnum\n";
  run_program_in_child({"tq", "-R", "state.f", "-F", "again.f"},
                       {{"state.f", content}}, kInput, sizeof kInput - 1, 1);
  return 0;
}
