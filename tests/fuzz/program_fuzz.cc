// The whole program on arbitrary input text.  The first byte chooses one of
// a few option sets; the rest is standard input.  Inputs run in this
// process (in_process.h); the rare ones that ask for what only the sandbox
// can answer run again in a forked child (fork_runner.h), which costs some
// hundred times more.  TQ_FUZZ_FORK=1 runs every input in the sandbox, for
// comparing the two; TQ_FUZZ_COUNTS=1 prints at the end how the inputs ran.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fork_runner.h"
#include "in_process.h"

namespace {

// A macro program may loop for ever by design; one past this much work is
// stopped.  The seeds that end on their own make at most about a thousand
// calls, except two that count to 20,000 on purpose.  The expansions may
// reach four times the half megabyte beyond which diversions go to files.
// Under the sanitizers a call costs about 5 microseconds and a byte of
// expansion 40 nanoseconds, so a loop of calls ends within about 25 ms.
constexpr WorkBudget kBudget = {5000, 2 * 1024 * 1024};

// Every run starts with -H 509: listing, tracing or freezing every macro
// walks all the buckets of the table, which under the coverage
// instrumentation takes a millisecond for the default 65537, and so does
// the reset after each run.  The table works the same at any size.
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

struct Counts {
  unsigned long inputs = 0;
  unsigned long sandboxed = 0;
  unsigned long stopped = 0;
  WorkBudget most;  // the most work of a run that ended on its own
};
Counts counts;

void print_counts() {
  fprintf(stderr,
          "inputs %lu: in the sandbox %lu, stopped at the budget %lu; the others made at most "
          "%lu calls and %lu bytes of expansion\n",
          counts.inputs, counts.sandboxed, counts.stopped, counts.most.calls,
          counts.most.expansion_bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool fork_always = getenv("TQ_FUZZ_FORK") != nullptr;
  std::vector<std::string> argv = {"tq", "-H", "509"};
  const std::vector<std::string>& options = kOptionSets[data[0] % kOptionSets.size()];
  argv.insert(argv.end(), options.begin(), options.end());
  counts.inputs++;
  if (!fork_always) {
    InProcessRun run = run_program_in_process(argv, {}, data + 1, size - 1, kBudget);
    // After the first run, whose at-exit work closes the standard streams,
    // so that this comes first.
    static const bool counting = getenv("TQ_FUZZ_COUNTS") && atexit(print_counts) == 0;
    (void)counting;
    if (!run.needs_sandbox) {
      if (!run.stopped) {
        counts.most.calls = std::max(counts.most.calls, run.used.calls);
        counts.most.expansion_bytes =
            std::max(counts.most.expansion_bytes, run.used.expansion_bytes);
        return 0;
      }
      // Not kept in the corpus: its mutations would mostly loop too, each
      // costing the whole budget, and what it covered on the way is
      // reached by inputs that end.
      counts.stopped++;
      return -1;
    }
  }
  counts.sandboxed++;
  run_program_in_child(argv, {}, data + 1, size - 1, 1);
  return 0;
}
