// Coverage builds (TQ_COVERAGE) write their counters at exit(); a process
// that ends through _exit or dies by a signal would lose them, so those
// paths write them first.  In other builds this is nothing.
#pragma once

#ifdef TQ_COVERAGE
#include <csignal>

extern "C" void __gcov_dump();

inline void write_coverage_counters() {
  // A run may be ending because of a file size limit; writing the counters
  // must not turn that into a death by SIGXFSZ.
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  __gcov_dump();
  sigaction(SIGXFSZ, &saved, nullptr);
}
#else
inline void write_coverage_counters() {}
#endif
