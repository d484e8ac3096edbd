// Frozen state files: the whole macro state written at the end of one run
// and reloaded at the start of another.
#pragma once

void write_frozen_state(const char* path);
void read_frozen_state(const char* path);
