// Files written whole or not at all: the new contents go to a temporary file
// beside the target, which is renamed over it once complete, so that a failed
// write leaves the previous file as it was.
#pragma once

#include <cstddef>

/// Writes len bytes as the new contents of path.  A regular file, or a name
/// not yet taken, is replaced through a temporary file in the same directory;
/// anything else (a device, a pipe, a symbolic link) is written directly.
/// False with errno set on failure; the temporary file is then gone.  A fatal
/// signal during the write removes the temporary file too.
bool write_whole_file(const char* path, const char* data, size_t len);
