// syscmd, esyscmd, sysval, mkstemp and maketemp: shell commands and
// uniquely named files.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arena.h"
#include "builtin.h"
#include "diagnostics.h"
#include "handlers.h"
#include "settings.h"
#include "subprocess.h"
#include "text_helpers.h"
#include "tokenizer.h"
#include "tracing.h"

namespace {

// What sysval shows: an exit code, a signal times 256, or 127 when the
// command could not be run.
int last_status = 0;

// The argument gets a space in front, so that a command beginning with "-"
// reaches the shell as a command and not as one of its options.
std::string shell_command(const char* text) {
  std::string command(" ");
  command += text;
  return command;
}

// The command to run, or nullptr when there is none (after the count check
// or for an empty argument); in both cases sysval shows 0 afterwards.  Under
// --confine there is never one, and sysval shows 127 as for a command that
// could not be run.
const char* command_argument(int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 2)) {
    last_status = 0;
    return nullptr;
  }
  if (disabled_by_confine(argc, argv)) {
    last_status = 127;
    return nullptr;
  }
  if (arg_len(argc, argv, 1) == 0) {
    last_status = 0;
    return nullptr;
  }
  return arg_text(argc, argv, 1);
}

// Appends what the stream carries until its end.  Reading straight into the
// room of the open object keeps a large output a few block reads per chunk.
void read_all_into(Arena* result, FILE* stream) {
  constexpr size_t kBlock = 64 * 1024;
  for (;;) {
    char* where = result->reserve(kBlock);
    size_t got = fread(where, 1, kBlock, stream);
    result->commit(got);
    if (got < kBlock) break;
  }
}

// Creates the file from the expansion's template (quoted, X's completed) or
// leaves the expansion as it was and warns.
void make_unique_file(Arena* result, int argc, TokenData** argv) {
  const char* templ = arg_text(argc, argv, 1);
  size_t len = static_cast<size_t>(arg_len(argc, argv, 1));
  size_t start = result->object_size();

  result->grow(left_quote.text, static_cast<size_t>(left_quote.len));
  size_t name_at = result->object_size();
  result->grow(templ, len);
  size_t xs = 0;
  while (xs < 6 && xs < len && templ[len - 1 - xs] == 'X') xs++;
  for (; xs < 6; xs++) result->grow_byte('X');
  result->grow_byte('\0');

  errno = 0;
  int fd = mkstemp(result->object_base() + name_at);
  if (fd < 0) {
    diag_report(0, errno, "%s: cannot create tempfile `%s'", arg_text(argc, argv, 0), templ);
    result->truncate_object(start);
    return;
  }
  close(fd);
  result->truncate_object(result->object_size() - 1);  // the NUL
  result->grow(right_quote.text, static_cast<size_t>(right_quote.len));
}

}  // namespace

void builtin_syscmd(Arena*, int argc, TokenData** argv) {
  const char* text = command_argument(argc, argv);
  if (!text) return;
  flush_all_output();
  std::string command = shell_command(text);

  errno = 0;
  int term_signal = 0;
  int result = run_command_wait(arg_text(argc, argv, 0), command.c_str(), &term_signal);
  if (term_signal) {
    last_status = term_signal << 8;
    return;
  }
  if (result == 127 && errno != 0) report_warning_errno(errno, "cannot run command `%s'", text);
  last_status = result;
}

void builtin_esyscmd(Arena* result, int argc, TokenData** argv) {
  const char* text = command_argument(argc, argv);
  if (!text) return;
  flush_all_output();
  std::string command = shell_command(text);

  errno = 0;
  int fd = -1;
  pid_t pid = spawn_reading_pipe(arg_text(argc, argv, 0), command.c_str(), &fd);
  if (pid == -1) {
    report_warning_errno(errno, "cannot run command `%s'", text);
    last_status = 127;
    return;
  }
  FILE* stream = fdopen(fd, "r");
  if (!stream) {
    report_warning_errno(errno, "cannot run command `%s'", text);
    last_status = 127;
    close(fd);
    return;
  }

  // All of the output is taken before waiting: a child blocked on a full
  // pipe would otherwise never finish.
  read_all_into(result, stream);
  if (close_stream(stream) != 0) diag_fatal(errno, "cannot read pipe");

  errno = 0;
  int status;
  while (waitpid(pid, &status, 0) == -1) {
    if (errno == EINTR) {
      errno = 0;  // read below: only a real failure may be reported
      continue;
    }
    int wait_errno = errno;
    // Not our child any more; hanging its pid up later could hit a stranger.
    child_registry_forget(pid);
    if (wait_errno != 0) report_warning_errno(wait_errno, "cannot run command `%s'", text);
    last_status = 127;
    return;
  }
  child_registry_forget(pid);
  if (WIFSIGNALED(status)) {
    last_status = WTERMSIG(status) << 8;
  } else if (WEXITSTATUS(status) != 127) {
    last_status = WEXITSTATUS(status);
  } else {
    if (errno != 0) report_warning_errno(errno, "cannot run command `%s'", text);
    last_status = 127;
  }
}

void builtin_sysval(Arena* result, int, TokenData**) { int_to_text(result, last_status); }

void builtin_mkstemp(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 2) || disabled_by_confine(argc, argv)) return;
  make_unique_file(result, argc, argv);
}

void builtin_maketemp(Arena* result, int argc, TokenData** argv) {
  if (!check_arg_count(argv, argc, 2, 2) || disabled_by_confine(argc, argv)) return;
  if (!settings.traditional) {
    make_unique_file(result, argc, argv);
    return;
  }
  report_warning("recommend using mkstemp instead");

  // The old behaviour: the trailing X's (never the first character) become
  // the process id, cut to its last digits or padded with zeros in front.
  const char* templ = arg_text(argc, argv, 1);
  int n = arg_len(argc, argv, 1);
  int k = n;
  if (n >= 2)
    while (k > 1 && templ[k - 1] == 'X') k--;
  result->grow(templ, static_cast<size_t>(k));

  char pid[32];
  int pid_len = snprintf(pid, sizeof pid, "%ld", static_cast<long>(getpid()));
  int x = n - k;
  if (x < pid_len) {
    result->grow(pid + (pid_len - x), static_cast<size_t>(x));
  } else {
    for (int i = 0; i < x - pid_len; i++) result->grow_byte('0');
    result->grow(pid, static_cast<size_t>(pid_len));
  }
}

void shell_reset_for_testing() { last_status = 0; }
