// The texts tq writes about its own command line: help, version, the hint
// after a bad option, and the warnings for deprecated options.
#pragma once

/// Status 0: the help text on standard output, exit 0.  Otherwise the hint
/// "Try `NAME --help' ..." on standard error, exit with status.
[[noreturn]] void show_usage(int status);
/// The version text on standard output (the caller exits).
void show_version();
/// "-B", "-S", "-T": may be removed in a future release.
void warn_removed_option(char letter);
/// "-N" or "--diversions": deprecated.
void warn_deprecated_option(const char* spelling);
/// "-e": deprecated in favour of "-i".
void warn_deprecated_e();
