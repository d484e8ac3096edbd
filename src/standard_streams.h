// The standard streams at the end of the run: their checked closing, and
// standard output's pending text written out before every message.
#pragma once

/// Start-up: at-exit closing of the standard streams, and the flush of
/// standard output before each message.
void install_standard_streams();

/// For at-exit work that fails: closes standard output (reporting a write
/// error) and ends the process with failure_status, without the rest of
/// the at-exit work.
[[noreturn]] void fail_at_exit();
