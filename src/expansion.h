// Expansion engine: the main loop that copies text to the output and expands
// macro calls, collecting their arguments and rescanning their results.
#pragma once

#include "symbols.h"
#include "token.h"
#include "tokenizer.h"

class Arena;

/// Calls in progress (including calls started while collecting arguments).
int expansion_level();

/// The bulk paths: runs of plain text and of arguments scanned and copied
/// whole from the input block, and the calls met in plain text made from
/// there.  They are on while the scanner's bulk scans are (bulk_scans_on
/// in scanner.h); with TQ_NO_BULK both are off and every byte goes through
/// the tokenizer a token at a time, which is how the differential tests
/// compare the two paths.
void expansion_init();

void expand_all_input();
void expand_token(Arena* target, TokenKind kind, TokenData* td, int line);
/// Runs a record's definition (no tracing, nesting count or location change).
void call_macro(Symbol* sym, int argc, TokenData** argv, Arena* result);
void substitute_body(Arena* result, Symbol* sym, int argc, TokenData** argv);

/// Tests that run the program more than once in one process: frees the
/// engine's arenas and starts the call count and the nesting level again,
/// also after a run that ended by exit() inside a call.
void expansion_reset_for_testing();
