// State shared by the output, diversion and spill-file code; not for other
// modules, which go through output.h.
#pragma once

#include <cstdio>
#include <map>

/// One diversion.  Its state follows from the fields:
///   fresh:     size 0, used 0, no buffer, no stream (only the current one);
///   in memory: size > 0, buffer of size bytes, the first used hold text;
///   in a file: size 0, used 1; stream set while current or being read.
/// div0 (number 0) is standard output, written through the buffer of
/// output.cc; it has no stream here and used 0.
struct Diversion {
  char* buffer = nullptr;
  FILE* stream = nullptr;
  Diversion* next_free = nullptr;  // link while on the free list
  int divnum = 0;
  int size = 0;
  int used = 0;
  int spill_slot = -1;  // place in the index of spill candidates; -1: not there
};

using DiversionSet = std::map<int, Diversion*>;

/// The diversion receiving output; nullptr while output is discarded.
extern Diversion* output_diversion;
extern Diversion div0;
/// Set while the current output is a stream (a spill file, or the frozen
/// file while the frozen-file writer has taken diversion 0 over).
extern FILE* output_file;
/// Set while the current output is an in-memory buffer: a diversion's, or
/// standard output's while diversion 0 is current.
extern char* output_cursor;
extern int output_room;

/// The current output changes; only these write the variables above.  A
/// diversion becomes current (nullptr: output is discarded); a buffer at
/// cursor with room bytes left receives the text; a stream does.
void set_output_diversion(Diversion* d);
void set_output_buffer(char* cursor, int room);
void set_output_stream(FILE* stream);

/// Diversion 0 becomes current, or stops being current (or is taken over by
/// the frozen-file writer): output_cursor and output_room show standard
/// output's buffer, or the buffer keeps what they had written.
void attach_standard_output();
void detach_standard_output();

/// Every existing diversion with a positive number; nullptr after
/// finish_output.
extern DiversionSet* diversion_set;
/// Sum of the sizes of all in-memory buffers.
extern int buffered_total;

/// Start-up: an empty diversion set, diversion 0 current.
void init_diversions();

/// Makes room for len more bytes in the current diversion, or moves it (or a
/// larger one) to a file.  Afterwards output_room >= len or output_file is set.
void grow_output_buffer(int len);
/// The diversion that making room for len (at least 1) more bytes in the
/// current one would spill: the in-memory diversion holding the most text
/// (the lowest number among equals) when that is more than the current one's
/// text plus len, else the current one.
Diversion* spill_candidate(int len);

// Spill files (spill_files.cc).

/// Path of diversion n's file; overwritten by the next call.
const char* tq_tmpname(int n);
/// Moves an in-memory diversion to its file.
void spill_diversion(Diversion* d);
/// The stream on diversion n's file, at its start (reread) or its end.
FILE* open_diversion_file(int n, bool reread);
/// Lets go of diversion n's stream by keeping it in the stream cache.
void park_diversion_file(FILE* stream, int n, const char* message);
/// Closes n's cached stream and deletes its file; false on failure.
bool remove_diversion_file(int n);
/// Gives the file of diversion from to diversion to; its stream at the end.
FILE* move_diversion_file(int from, int to);
/// Removes the files of the cached streams' owners.
void release_stream_cache();
