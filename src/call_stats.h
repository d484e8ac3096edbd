// Per-macro call statistics: how often each macro was called, the time its
// calls took with and without the calls made inside them, the bytes their
// expansions produced and the deepest nesting at which it ran.  Kept while
// the run goes, written as a table at its end.
#pragma once

#include <cstddef>

/// True while statistics are kept; the engine tests it before each call.
extern bool call_stats_on;
/// A watcher that must see every macro call (a test harness's limit on a
/// run's work, which may be set from a signal handler) sets this and
/// call_stats_on while no statistics are kept: each call then only calls
/// it as it ends, with the length of its expansion.
extern void (*call_watch)(size_t expansion_bytes);

/// Start-up: keep statistics and write them to file at the end (nullptr:
/// standard error).
void call_stats_start(const char* file);
/// A call of the macro named by the len bytes at name begins, depth calls
/// deep (1: not inside another call).
void call_stats_begin(const char* name, size_t len, int depth);
/// The innermost call begun ends; its expansion was bytes long.
void call_stats_end(size_t bytes);
/// End of the run: the calls still open end now, then the table is written.
/// True when written (or not asked for); false after a plain diagnostic.
bool call_stats_finish();

/// Tests that run the program more than once in one process: frees the
/// statistics and stops the watcher.
void call_stats_reset_for_testing();
