// The whole program on arbitrary input text.  The first byte chooses one of
// a few option sets; the rest is standard input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fork_runner.h"

namespace {

const std::vector<std::vector<std::string>> kOptionSets = {
    {},
    {"-G"},
    {"-P"},
    {"-s"},
    {"-dV", "--debugfile=/tmp/debug"},
    {"-E", "-Q"},
    {"-L", "50"},
    {"--warn-macro-sequence"},
    {"-W", "[a-z_][a-z0-9_]*"},
    {"-t", "foo", "-daeqxc"},
    {"-F", "/tmp/frozen"},
    {"-H", "3", "-l", "4", "-dV"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<std::string> argv = {"tq"};
  const auto& options = kOptionSets[data[0] % kOptionSets.size()];
  argv.insert(argv.end(), options.begin(), options.end());
  run_program_in_child(argv, {}, data + 1, size - 1, 1);
  return 0;
}
