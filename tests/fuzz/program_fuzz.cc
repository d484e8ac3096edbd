// The whole program on arbitrary input text.  The first byte chooses one of
// a few option sets; the rest is standard input.  Inputs run in this
// process (in_process.h), at about a millisecond and a half each under the
// sanitizers, against a tenth of a second or more in a forked child; an
// option set that writes a file, and any input that tries to create a file
// or open one that may exist, runs in the sandbox instead (fork_runner.h).  TQ_FUZZ_FORK=1 runs every input in the sandbox, for
// comparing the two.
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fork_runner.h"
#include "in_process.h"

namespace {

// A macro program may loop for ever by design; one still making calls at
// this limit is stopped there.  Most such inputs loop, and a run of a few
// tens of milliseconds covers what a longer one would.
constexpr unsigned kInProcessMilliseconds = 50;

struct OptionSet {
  std::vector<std::string> options;
  bool writes_file;
};

const std::vector<OptionSet> kOptionSets = {
    {{}, false},
    {{"-G"}, false},
    {{"-P"}, false},
    {{"-s"}, false},
    {{"-dV", "--debugfile=/tmp/debug"}, true},
    {{"-E", "-Q"}, false},
    {{"-L", "50"}, false},
    {{"--warn-macro-sequence"}, false},
    {{"-W", "[a-z_][a-z0-9_]*"}, false},
    {{"-t", "foo", "-daeqxc"}, false},
    {{"-F", "/tmp/frozen"}, true},
    {{"-H", "3", "-l", "4", "-dV"}, false},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<std::string> argv = {"tq"};
  const OptionSet& set = kOptionSets[data[0] % kOptionSets.size()];
  argv.insert(argv.end(), set.options.begin(), set.options.end());
  static const bool fork_always = getenv("TQ_FUZZ_FORK") != nullptr;
  if (!set.writes_file && !fork_always &&
      !run_program_in_process(argv, data + 1, size - 1, kInProcessMilliseconds).needs_sandbox)
    return 0;
  run_program_in_child(argv, {}, data + 1, size - 1, 1);
  return 0;
}
