// Storage of the symbol table: records, name copies and pooled texts, carved
// from large blocks that live until the process ends.  Records are never
// moved, so pointers held by running calls stay valid.
#pragma once

#include <cstddef>

struct Symbol;

/// Memory for one record (sizeof(Symbol) bytes, suitably aligned).
void* storage_record();
/// Gives back a record's memory for reuse (its destructor has run).
void storage_free_record(Symbol* sym);
/// A NUL-terminated copy of len bytes of name.
char* storage_copy_name(const char* name, int len);
/// Gives back a copy made by storage_copy_name.
void storage_free_name(char* name, int len);
/// Memory for a record, and in *copy a copy of its name as
/// storage_copy_name makes it; in one step while nothing has been given
/// back (a state being loaded).
void* storage_record_with_name(const char* name, int len, char** copy);
/// n bytes for a text that is never given back.
char* storage_text(size_t n);
/// The table is about to hold names and texts of about this many bytes in
/// all: storage grows in large steps from the start.  Returns memory for an
/// array of array_bytes zero bytes at the front of a fresh block (sharing
/// its huge pages with the first records) when no block has been carved yet
/// and the array fits, else nullptr.
void* storage_expect_bytes(size_t bytes, size_t array_bytes);

/// Tests that run the program more than once in one process: frees every
/// block, leaving the storage as at start-up.
void storage_reset_for_testing();
