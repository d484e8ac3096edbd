// Private temporary directory with a registry of its files, streams whose
// descriptors a signal handler can close, and removal of everything at exit
// and on termination signals.
#pragma once

#include <cstdio>

struct TmpDir;

/// Creates a fresh owner-only directory under $TMPDIR, or /tmp when that
/// is not a directory.  nullptr after a plain diagnostic.
TmpDir* tmp_dir_create(const char* prefix, bool verbose);
/// The directory's path as created.
const char* tmp_dir_path(const TmpDir* dir);
/// Registers a path before the file is created.
void tmp_dir_add_file(TmpDir* dir, const char* path);
/// Unregisters a path without touching the file system.
void tmp_dir_forget_file(TmpDir* dir, const char* path);
/// Deletes and unregisters one file: 0, or -1 after a report.
int tmp_dir_remove_file(TmpDir* dir, const char* path);
/// Deletes every registered file and the directory, frees the record.
int tmp_dir_remove_all(TmpDir* dir);

/// fopen whose stream never takes descriptors 0 to 2 (a low descriptor is
/// moved to the lowest free one from 3 up).  nullptr with errno on failure.
FILE* fopen_nostd(const char* path, const char* mode);

/// fopen with the fatal signals blocked; never takes descriptors 0 to 2.
FILE* tmp_stream_open(const char* path, const char* mode);
/// Flush and close by the at-exit rule; 0 or -1 with errno.
int tmp_stream_close(FILE* stream);
