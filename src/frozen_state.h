// Frozen state files: the whole macro state written at the end of one run
// and reloaded at the start of another.
#pragma once

void write_frozen_state(const char* path);
void read_frozen_state(const char* path);

/// Tests that run the program more than once in one process: frees the
/// writer's list of definitions.
void frozen_state_reset_for_testing();
