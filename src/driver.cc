// The program's entry: sets up the process, reads the command line, starts
// every module in a fixed order, feeds the inputs to the expansion engine one
// after the other, runs the wrap-up text and ends the run.
#include "driver.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "builtin/builtin.h"
#include "call_stats.h"
#include "definition_check.h"
#include "diagnostics.h"
#include "expansion.h"
#include "frozen_state.h"
#include "help_text.h"
#include "include_path.h"
#include "input.h"
#include "make_deps.h"
#include "option_parser.h"
#include "output.h"
#include "settings.h"
#include "standard_streams.h"
#include "symbols.h"
#include "tokenizer.h"
#include "tracing.h"
#include "command_line.h"
#include "expression.h"
#include "scanner.h"
#include "symbol_storage.h"

namespace {

constexpr long kDefaultHashSize = 65537;

// Options whose effect depends on the input read before them wait here, in
// command-line order, until the builtins (or the frozen state) are in place.
struct DeferredOption {
  DeferredOption* next;
  int code;          // OPTION_OPERAND, 'D', 'U', 's', 't' or OPT_DEBUGFILE
  const char* arg;   // the command-line word, or nullptr
};

// The driver's state: what the command line asked for, until it is done.
struct Driver {
  DeferredOption* deferred_head = nullptr;
  DeferredOption* deferred_tail = nullptr;
  const char* error_output_file = nullptr;
  const char* reload_file = nullptr;
  const char* freeze_file = nullptr;
  const char* make_deps_file = nullptr;
  const char* make_target = nullptr;
  bool call_stats_wanted = false;
  const char* call_stats_file = nullptr;
  bool file_operand_seen = false;
};
Driver D;

void defer(int code, const char* arg) {
  DeferredOption* entry = static_cast<DeferredOption*>(xmalloc(sizeof *entry));
  entry->next = nullptr;
  entry->code = code;
  entry->arg = arg;
  if (D.deferred_tail)
    D.deferred_tail->next = entry;
  else
    D.deferred_head = entry;
  D.deferred_tail = entry;
}

// Decimal with strtol's leniency: blanks and a sign accepted, parsing stops
// at the first non-digit, no digits at all read as 0.
long parse_number(const char* text) { return strtol(text, nullptr, 10); }

void parse_command_line(int argc, char** argv, OptionParser* parser) {
  parser->argc = argc;
  parser->argv = argv;
  parser->short_options = kShortOptions;
  parser->long_options = kLongOptions;
  for (;;) {
    int code = next_option(parser);
    if (code == OPTION_END) return;
    const char* arg = parser->arg;
    switch (code) {
      case OPTION_OPERAND:
      case 'D':
      case 'U':
      case 's':
      case 't':
      case OPT_DEBUGFILE:
        defer(code, arg);
        break;
      case 'E':
        if (!settings.fatal_warnings)
          settings.fatal_warnings = true;
        else
          diag_warning_status = 1;
        break;
      case 'Q':
        settings.quiet = true;
        break;
      case 'P':
        settings.prefix_builtins = true;
        break;
      case 'G':
        settings.traditional = true;
        break;
      case 'g':
        settings.traditional = false;
        break;
      case 'I':
        // Decided by the setting in force now: -G -I dir -g drops dir.
        append_include_dir(arg);
        break;
      case 'H': {
        long n = parse_number(arg);
        settings.hashsize = n == 0 ? kDefaultHashSize : n;
        break;
      }
      case 'L':
        settings.nesting_limit = static_cast<int>(parse_number(arg));
        break;
      case 'l': {
        int n = static_cast<int>(parse_number(arg));
        settings.arglength = n < 0 ? 0 : n;
        break;
      }
      case 'd': {
        int flags = decode_debug_flags(arg);
        if (flags < 0) {
          diag_plain(0, 0, "bad debug flags: `%s'", arg);
          flags = 0;
        }
        debug_flags = flags;
        break;
      }
      case 'W':
        settings.word_regexp = arg;
        break;
      case OPT_WARN_MACRO_SEQUENCE:
        settings.warn_macro_sequence = arg;  // nullptr: the default expression
        break;
      case 'o':
        D.error_output_file = arg;
        break;
      case 'R':
        D.reload_file = arg;
        break;
      case 'F':
        D.freeze_file = arg;
        break;
      case 'e':
        warn_deprecated_e();
        settings.interactive = true;
        break;
      case 'i':
        settings.interactive = true;
        break;
      case 'B':
      case 'S':
      case 'T':
        warn_removed_option(static_cast<char>(code));
        break;
      case 'N':
        warn_deprecated_option("-N");
        break;
      case OPT_DIVERSIONS:
        warn_deprecated_option("--diversions");
        break;
      case OPT_CONFINE:
        settings.confine = true;
        break;
      case OPT_MAKE_DEPS:
        D.make_deps_file = arg;
        break;
      case OPT_MAKE_TARGET:
        D.make_target = arg;
        break;
      case OPT_CALL_STATS:
        D.call_stats_wanted = true;
        D.call_stats_file = arg;  // nullptr: standard error
        break;
      case OPT_HELP:
        show_usage(0);
      case OPT_VERSION:
        show_version();
        exit(0);
      default:
        show_usage(1);
    }
  }
}

// The dependency file and the call statistics are written however the run
// ends once it has started (at its end, after tqexit, after a fatal error),
// but not when it is killed.  A failure to write them fails the run.
void write_run_reports() {
  bool ok = call_stats_finish();
  if (!make_deps_finish()) ok = false;
  if (!ok) fail_at_exit();
}

void start_run_reports(const char* program) {
  if (D.make_deps_file && !make_deps_start(D.make_deps_file, D.make_target)) {
    xfprintf(stderr, "%s: option '--make-deps=%s' needs '--make-target' unless FILE ends in '.d'\n",
             program, D.make_deps_file);
    show_usage(1);
  }
  if (D.call_stats_wanted) call_stats_start(D.call_stats_file);
  if (D.make_deps_file || D.call_stats_wanted) atexit(write_run_reports);
}

void set_debug_file_or_warn(const char* name) {
  if (!set_debug_file(name))
    report_warning_errno(errno, "cannot set debug file `%s'", name ? name : "");
}

void handle_operand(const char* word) {
  if (strcmp(word, "-") == 0) {
    push_input_file(stdin, "stdin", false);
    expand_all_input();
    return;
  }
  char* found = nullptr;
  FILE* stream = search_include_path(word, &found);
  if (!stream) {
    diag_plain(0, errno, "cannot open `%s'", word);
    run_status = 1;
    return;
  }
  push_input_file(stream, found, true);
  free(found);
  expand_all_input();
}

void define_from_command_line(const char* arg) {
  char* name = xstrdup(arg);
  char* eq = strchr(name, '=');
  if (eq) {
    *eq = '\0';
    const char* value = eq + 1;
    define_text_macro(name, static_cast<int>(eq - name), value, strlen(value),
                      SYMBOL_INSERT);
  } else {
    define_text_macro(name, static_cast<int>(strlen(name)), nullptr, 0, SYMBOL_INSERT);
  }
  free(name);
}

void apply_deferred_options() {
  while (DeferredOption* entry = D.deferred_head) {
    D.deferred_head = entry->next;
    const char* arg = entry->arg;
    switch (entry->code) {
      case 'D':
        define_from_command_line(arg);
        break;
      case 'U':
        symbol_lookup(arg, static_cast<int>(strlen(arg)), SYMBOL_REMOVE);
        break;
      case 's':
        set_synclines(true);
        break;
      case 't':
        // Insert mode always gives a record: an undefined name is traced
        // once it is defined.
        symbol_lookup(arg, static_cast<int>(strlen(arg)), SYMBOL_INSERT)->flags |= SYMBOL_TRACED;
        break;
      case OPT_DEBUGFILE:
        set_debug_file_or_warn(arg);
        break;
      case OPTION_OPERAND:
        handle_operand(arg);
        D.file_operand_seen = true;
        break;
      default:
        internal_error("bad code in deferred arguments");
    }
    free(entry);
  }
  D.deferred_tail = nullptr;
}

}  // namespace

void tq_main(int argc, char** argv) {
  static char fallback_name[] = "tq";
  static char* fallback_argv[] = {fallback_name, nullptr};
  if (argc < 1) {  // exec may pass no arguments at all
    argc = 1;
    argv = fallback_argv;
  }

  set_program_names(argv[0]);
  run_status = 0;
  setlocale(LC_ALL, "");
  setlocale(LC_NUMERIC, "C");
  install_failure_handlers();
  install_standard_streams();
  clear_include_path();
  set_debug_stream(stderr);
  if (install_fatal_signal_handling()) settings.nesting_limit = 0;

  OptionParser parser;
  parse_command_line(argc, argv, &parser);
  start_run_reports(argv[0]);
  if (D.error_output_file) set_debug_file_or_warn(D.error_output_file);

  input_init();
  tokenizer_init();
  expansion_init();
  init_output();
  create_symbol_table(static_cast<size_t>(settings.hashsize));
  setup_sequence_check(settings.warn_macro_sequence);
  read_include_env();
  if (D.reload_file)
    read_frozen_state(D.reload_file);
  else
    install_builtins();
  if (settings.interactive) {
    signal(SIGINT, SIG_IGN);
    set_output_unbuffered();
  }

  apply_deferred_options();
  if (!D.file_operand_seen && parser.index == argc) {
    handle_operand("-");
  } else {
    for (int i = parser.index; i < argc; i++) handle_operand(argv[i]);
  }

  while (start_wrapup_pass()) expand_all_input();
  tokenizer_release();
  set_debug_stream(stderr);
  if (D.freeze_file) {
    write_frozen_state(D.freeze_file);
  } else {
    make_diversion(0);
    undivert_others();
  }
  finish_output();
  release_sequence_check();
  exit(run_status);
}

void reset_program_state() {
  while (DeferredOption* entry = D.deferred_head) {
    D.deferred_head = entry->next;
    free(entry);
  }
  D = Driver();
  settings = Settings();
  expansion_reset_for_testing();
  input_reset_for_testing();
  tokenizer_reset_for_testing();
  scanner_reset_for_testing();
  spill_files_reset_for_testing();  // closes the diversions' spill streams
  diversions_reset_for_testing();
  output_reset_for_testing();
  symbols_reset_for_testing();
  storage_reset_for_testing();
  release_sequence_check();
  include_path_reset_for_testing();
  debug_stream_reset_for_testing();
  trace_reset_for_testing();
  expression_reset_for_testing();
  frozen_state_reset_for_testing();
  make_deps_reset_for_testing();
  call_stats_reset_for_testing();
  shell_reset_for_testing();
  text_builtins_reset_for_testing();
  diagnostics_reset_for_testing();
}
