// Include path: files read by name are tried under the name itself, then in
// each directory of the path (-I options, then TQPATH).
#pragma once

#include <cstdio>

/// Start-up: empties the path.
void clear_include_path();
/// Appends a directory ("" stands for "."); ignored under --traditional.
void append_include_dir(const char* dir);
/// Appends the directories of TQPATH (empty elements stand for ".").
void read_include_env();
/// Opens name for reading (close-on-exec, never descriptors 0 to 2).  When
/// found_name is given it receives the name the file was opened under
/// (malloc'd; the caller frees it).  nullptr with errno set on failure.
FILE* search_include_path(const char* name, char** found_name);
/// search_include_path for a file that macro text names (include, sinclude,
/// undivert).  Under --confine the file found must lie, with symbolic links
/// and ".." resolved, within the current directory or a directory of the
/// include path; any other is closed again and refused: nullptr with
/// *refused set (else *refused is false).
FILE* search_include_path_confined(const char* name, char** found_name, bool* refused);

/// Tests that run the program more than once in one process: forgets the
/// include path and the directories --confine allows.
void include_path_reset_for_testing();
