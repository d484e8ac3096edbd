// Running shell commands: "/bin/sh" "-c" COMMAND as a child process, with a
// registry of running children that receive SIGHUP when the program ends.
#pragma once

#include <sys/types.h>

/// Runs the command with the program's standard streams and waits.  Returns
/// the exit code, or 127 for any failure; *term_signal is the signal that
/// killed the child, 0 otherwise.
int run_command_wait(const char* name, const char* command, int* term_signal);
/// Starts the command with its standard output on a pipe.  Returns the pid
/// and stores the read end in *read_fd, or -1 with errno set.
pid_t spawn_reading_pipe(const char* name, const char* command, int* read_fd);
/// Frees the registry entry of a child the caller has waited for.
void child_registry_forget(pid_t pid);
