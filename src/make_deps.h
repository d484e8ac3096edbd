// Dependency files for make and ninja: every file the run read by name,
// written at the end of the run as a rule for the run's output, with an empty
// rule for each file so that a deleted one does not stop the build.
#pragma once

/// Start-up: dependencies are kept and written to file, as the rule of
/// target (nullptr: file with its final ".d" removed).  False when there is
/// no target: file does not end in ".d" (or is only that) and none is given.
bool make_deps_start(const char* file, const char* target);
/// A file was opened for reading under path (the name as opened).  Nothing
/// unless make_deps_start was called.  A path already noted is not noted
/// again.
void make_deps_note_read(const char* path);
/// End of the run: writes the file, replacing the old one only when the new
/// one is complete.  True when there was nothing to write or it was written;
/// false after a plain diagnostic.
bool make_deps_finish();

/// Tests that run the program more than once in one process: forgets the
/// files read.
void make_deps_reset_for_testing();
