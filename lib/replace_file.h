// Files replaced whole: the new contents go to a temporary file beside the
// target, which is renamed over it once complete, so that a failed write, or
// a run that dies first, leaves the previous file as it was and no litter.
#pragma once

#include <cstddef>

struct ReplaceStart {
  int fd;         // where to write; -1 with errno set when even in place fails
  bool in_place;  // fd is the target itself, truncated: a failure loses it
};

/// Opens path for its new contents.  A regular file, or a name not yet
/// taken, gets a temporary file beside it; a symbolic link is followed to
/// the file it names, which is replaced beside itself.  The temporary file
/// takes the old file's permissions and, where the process may give them,
/// its owner and group; a new name gets the permissions of a created file.
/// Written in place instead, as opening path directly would: anything but a
/// regular file (a device, a pipe), a file with more than one link (the
/// other names must see the new contents), one whose owner or group a new
/// file cannot be given, one we may not write (which then fails as it
/// should), one whose directory takes no new file, and a link to a missing
/// file (which creates it).  The descriptor is never 0, 1 or 2.  One
/// replacement at a time; until it is committed or abandoned, exit and the
/// fatal signals remove its temporary file.
ReplaceStart replace_file_begin(const char* path);
/// Once the descriptor has been closed without error: renames the temporary
/// file over the target (nothing to do in place).  False with errno set; the
/// temporary file is then gone.
bool replace_file_commit();
/// Gives up: removes the temporary file, if any, keeping errno.  The caller
/// closes the descriptor.
void replace_file_abandon();

/// All of it at once: len bytes become the contents of path.  False with
/// errno set on failure, the previous file kept unless written in place.
bool replace_file_with(const char* path, const char* data, size_t len);
