#include "subprocess.h"
#include "unimplemented.h"

int run_command_wait(const char*, const char*, int*) { TQ_UNIMPLEMENTED("run_command_wait"); }
pid_t spawn_reading_pipe(const char*, const char*, int*) { TQ_UNIMPLEMENTED("spawn_reading_pipe"); }
void child_registry_forget(pid_t) {}
