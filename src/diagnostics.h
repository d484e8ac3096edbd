// Diagnostics and exit status: every message about a problem, the run status,
// the status used when the program gives up, and the checked closing of the
// standard streams at exit.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "close_stream.h"

/// Status the normal end of the run exits with; only rises from 0 to 1.
extern int run_status;
/// Status of warnings: 0, or 1 after --fatal-warnings twice (then the first
/// warning ends the run).
extern int diag_warning_status;
/// Status used when the program gives up (memory, failing close, stack
/// overflow); 1 unless tqexit changed it.
extern int failure_status;

/// Records the invocation name (argv[0]) and the short name derived from it.
void set_program_names(const char* argv0);
const char* invocation_name();  // argv[0] as given (after the .libs rule)
const char* short_name();       // its last path component

/// The five reporting operations.  A nonzero status ends the process with it
/// through exit() (the at-exit work runs).  errnum 0 means no system text.
void diag_report(int status, int errnum, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void diag_report_at(int status, int errnum, const char* file, int line,
                    const char* format, ...)
    __attribute__((format(printf, 5, 6)));
[[noreturn]] void diag_fatal(int errnum, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void diag_fatal_at(int errnum, const char* file, int line,
                                const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void diag_plain(int status, int errnum, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// "reports a warning": diag_report with diag_warning_status.
void report_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_warning_errno(int errnum, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/// "reports an error": the warning, then run_status := 1.
void report_error(int errnum, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/// An internal consistency failure: reports "INTERNAL ERROR: <text>" as a
/// warning, then aborts.
[[noreturn]] void internal_error(const char* text);
/// Allocation failure outside the text arena: plain diagnostic
/// "memory exhausted" with failure_status.
[[noreturn]] void memory_exhausted();
/// malloc/realloc/strdup that end the run with memory_exhausted on failure.
void* xmalloc(size_t n);
void* xrealloc(void* p, size_t n);
char* xstrdup(const char* s);
char* xmemdup0(const char* p, size_t n);  // copy of n bytes plus a NUL

/// The program's formatted-output routine (usage text, errprint, debug and
/// trace output, frozen files): a failure that is not an ordinary write error
/// is reported as "cannot perform formatted output".
int xfprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int xvfprintf(FILE* stream, const char* format, va_list args);


/// Runs before every message is written: standard output's pending text
/// goes out first (standard_streams.h installs it).
void set_message_prelude(void (*prelude)());

/// Start-up: the arena's and the support services' failures end the run
/// through these diagnostics.
void install_failure_handlers();
/// Start-up: fatal-signal texts and handler, then the stack-overflow
/// detector.  Returns true when the detector was installed.
bool install_fatal_signal_handling();

/// Tests that run the program more than once in one process: frees the
/// fatal-signal texts and clears the exit statuses.
void diagnostics_reset_for_testing();
