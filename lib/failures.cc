/*
 * Routes failures through one table of three function pointers, which starts with defaults that
 * write to standard error and can be replaced member by member. The support functions call through
 * the table and then end the process themselves if a reporter returns, except for a report with
 * status 0. The allocation helpers rest on this: a failed malloc ends in support_out_of_memory.
 */
#include "failures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void default_report(int status, int errnum, const char* format, va_list args) {
  vfprintf(stderr, format, args);
  if (errnum) fprintf(stderr, ": %s", strerror(errnum));
  fputc('\n', stderr);
  if (status) exit(status);
}

void default_out_of_memory() {
  fputs("memory exhausted\n", stderr);
  exit(1);
}

void default_inconsistency(const char* what) {
  fprintf(stderr, "INTERNAL ERROR: %s\n", what);
  abort();
}

FailureReporters reporters = {default_report, default_out_of_memory, default_inconsistency};

}  // namespace

void set_failure_reporters(const FailureReporters& r) {
  if (r.report) reporters.report = r.report;
  if (r.out_of_memory) reporters.out_of_memory = r.out_of_memory;
  if (r.inconsistency) reporters.inconsistency = r.inconsistency;
}

void support_report(int status, int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  reporters.report(status, errnum, format, args);
  va_end(args);
  if (status) exit(status);
}

void support_out_of_memory() {
  reporters.out_of_memory();
  abort();  // a reporter that returns leaves nothing sensible to do
}

void support_inconsistency(const char* what) {
  reporters.inconsistency(what);
  abort();
}

void* support_malloc(size_t n) {
  // malloc(0) may return null without having failed, which the check below would take for
  // exhaustion.
  void* p = malloc(n ? n : 1);
  if (!p) support_out_of_memory();
  return p;
}

char* support_strdup(const char* s) {
  size_t n = strlen(s) + 1;
  char* p = static_cast<char*>(support_malloc(n));
  memcpy(p, s, n);
  return p;
}
