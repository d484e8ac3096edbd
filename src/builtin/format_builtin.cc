/*
 * Checks the argument count and leaves the formatting itself to format_text.
 */
#include "builtin.h"
#include "format.h"
#include "handlers.h"

void builtin_format(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 0)) return;
  format_text(result, argc - 1, argv + 1);
}
