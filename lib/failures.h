// How the support services in lib/ report failures.  lib/ knows nothing of
// the program: the program installs its own reporters at start-up, as it
// installs the arena's failure handler; until then plain defaults write to
// standard error.
#pragma once

#include <cstdarg>
#include <cstddef>

struct FailureReporters {
  /// A message with a system error (0 for none); a nonzero status then
  /// ends the process with it.
  void (*report)(int status, int errnum, const char* format, va_list args);
  /// An allocation failed; must not return.
  void (*out_of_memory)();
  /// An inconsistency inside the support services; must not return.
  void (*inconsistency)(const char* what);
};

/// Null members keep the defaults.
void set_failure_reporters(const FailureReporters& reporters);

void support_report(int status, int errnum, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void support_out_of_memory();
[[noreturn]] void support_inconsistency(const char* what);

/// malloc and strdup that never return null (support_out_of_memory).
void* support_malloc(size_t n);
char* support_strdup(const char* s);
