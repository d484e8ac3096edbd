// Minimal start-up sequence; the full command line comes with the driver.
#include "driver.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "builtin/builtin.h"
#include "definition_check.h"
#include "diagnostics.h"
#include "expansion.h"
#include "include_path.h"
#include "input.h"
#include "output.h"
#include "settings.h"
#include "symbols.h"
#include "tokenizer.h"
#include "tracing.h"

namespace {

void handle_file(const char* name) {
  if (strcmp(name, "-") == 0) {
    push_input_file(stdin, "stdin", false);
    expand_all_input();
    return;
  }
  char* found = nullptr;
  FILE* f = search_include_path(name, &found);
  if (!f) {
    diag_plain(0, errno, "cannot open `%s'", name);
    run_status = 1;
    return;
  }
  push_input_file(f, found, true);
  free(found);
  expand_all_input();
}

}  // namespace

void tq_main(int argc, char** argv) {
  set_program_names(argv[0]);
  run_status = 0;
  setlocale(LC_ALL, "");
  setlocale(LC_NUMERIC, "C");
  install_exit_handling();
  set_debug_stream(stderr);
  if (install_fatal_signal_handling()) settings.nesting_limit = 0;

  input_init();
  tokenizer_init();
  init_output();
  create_symbol_table(settings.hashsize);
  setup_sequence_check(settings.warn_macro_sequence);
  read_include_env();
  install_builtins();

  bool saw_file = false;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "-D", 2) == 0) {
      const char* arg = argv[i] + 2;
      const char* eq = strchr(arg, '=');
      if (eq)
        define_text_macro(arg, eq - arg, eq + 1, strlen(eq + 1), SYMBOL_INSERT);
      else
        define_text_macro(arg, strlen(arg), nullptr, 0, SYMBOL_INSERT);
    } else {
      handle_file(argv[i]);
      saw_file = true;
    }
  }
  if (!saw_file) handle_file("-");
  while (start_wrapup_pass()) expand_all_input();
  set_debug_stream(stderr);
  make_diversion(0);
  undivert_others();
  finish_output();
  release_sequence_check();
  exit(run_status);
}
