// The checked close of a stream, by the rule the program applies to every
// stream it writes.
#pragma once

#include <cstdio>

/// Closes a stream: failed when its error indicator was set, or when fclose
/// failed for any reason but a bad descriptor with nothing pending.  Returns
/// 0 or -1 with errno set (0 when only the indicator was set).
int close_stream(FILE* stream);
