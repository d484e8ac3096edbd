// Debugging and tracing: the debug flags, the debug stream, debug lines,
// trace lines for macro calls, and flushing every output stream at once.
#pragma once

#include <cstdio>

#include "token.h"

enum DebugFlag {
  DEBUG_ARGS = 1,        // a
  DEBUG_EXPANSION = 2,   // e
  DEBUG_QUOTE = 4,       // q
  DEBUG_TRACE_ALL = 8,   // t
  DEBUG_LINE = 16,       // l
  DEBUG_FILE = 32,       // f
  DEBUG_PATH = 64,       // p
  DEBUG_CALL = 128,      // c
  DEBUG_INPUT = 256,     // i
  DEBUG_CALL_ID = 512,   // x
  DEBUG_ALL = 1023,      // V
};
constexpr int DEBUG_DEFAULT = DEBUG_ARGS | DEBUG_EXPANSION | DEBUG_QUOTE;

extern int debug_flags;

/// Flag value of a flag string (nullptr or "" give "aeq"), or -1.
int decode_debug_flags(const char* text);

/// The debug stream: nullptr while debug output is discarded.
FILE* debug_stream();
void set_debug_stream(FILE* stream);
/// nullptr: standard error; "": discard; otherwise append to that file.
/// False (errno kept) when the file cannot be opened.
bool set_debug_file(const char* name);
/// One debug line: "tqdebug:", the location per flags f and l, a space, text.
void debug_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Flushes standard output, standard error and a debug file, and
/// resynchronises a seekable standard input.
void flush_all_output();

/// Trace hooks, called by the engine for traced calls.
void trace_call_start(const char* name, int id);
void trace_pre(const char* name, int id, int argc, TokenData** argv);
void trace_call_end(const char* name, int id, int argc, const char* expansion);
/// Drops a trace line being built (the debug flags changed).
void trace_discard_line();

/// Tests that run the program more than once in one process: closes a debug
/// file, back to standard error and no debug flags.
void debug_stream_reset_for_testing();
/// Frees the trace line being built.
void trace_reset_for_testing();
