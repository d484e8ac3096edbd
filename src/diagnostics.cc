#include "diagnostics.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "arena.h"
#include "coverage.h"
#include "failures.h"
#include "fatal_signals.h"
#include "location.h"
#include "project_info.h"
#include "settings.h"

int run_status = 0;
int diag_warning_status = 0;
int failure_status = 1;

namespace {

const int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGILL, SIGFPE, SIGBUS};
constexpr int kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

// The module's state.  What the fatal-signal handlers write is prepared
// here in advance: in signal context we may only write(2) and _exit(2).
struct Diagnostics {
  const char* invocation = "tq";
  const char* short_program = "tq";
  void (*message_prelude)() = nullptr;  // see set_message_prelude
  const char* crash_text = nullptr;     // "internal error detected; ..."
  const char* signal_descriptions[kFatalSignalCount] = {};
  char* overflow_message = nullptr;  // "NAME: stack overflow\n"
  size_t overflow_name_len = 0;      // bytes of NAME in it
  size_t overflow_message_len = 0;
  // An address known to lie in the main thread's stack, taken at start-up.
  uintptr_t stack_probe = 0;
  uintptr_t page_size = 4096;
};
Diagnostics D;


void write_message(bool located, const char* file, int line, int errnum,
                   const char* format, va_list args) {
  if (D.message_prelude) D.message_prelude();
  fprintf(stderr, "%s:", D.short_program);
  if (located && line != 0)
    fprintf(stderr, "%s:%u: ", file, static_cast<unsigned>(line));
  else
    fputc(' ', stderr);
  vfprintf(stderr, format, args);
  if (errnum) {
    char buf[1024];
    const char* text = strerror_r(errnum, buf, sizeof buf);
    fprintf(stderr, ": %s", text && *text ? text : "Unknown system error");
  }
  fputc('\n', stderr);
  fflush(stderr);
}

void after_report(int status) {
  if (status) exit(status);
  if (settings.fatal_warnings && run_status == 0) run_status = 1;
}

}  // namespace

void set_program_names(const char* argv0) {
  D.invocation = argv0;
  const char* slash = strrchr(argv0, '/');
  D.short_program = slash ? slash + 1 : argv0;
  if (slash && slash - argv0 >= 6 && strncmp(slash - 6, "/.libs", 6) == 0) {
    if (strncmp(D.short_program, "lt-", 3) == 0) D.short_program += 3;
    D.invocation = D.short_program;
  }
}

void set_message_prelude(void (*prelude)()) { D.message_prelude = prelude; }

const char* invocation_name() { return D.invocation; }
const char* short_name() { return D.short_program; }

void diag_report(int status, int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, location_file, location_line, errnum, format, args);
  va_end(args);
  after_report(status);
}

void diag_report_at(int status, int errnum, const char* file, int line,
                    const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, file, line, errnum, format, args);
  va_end(args);
  after_report(status);
}

void diag_fatal(int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, location_file, location_line, errnum, format, args);
  va_end(args);
  exit(1);
}

void diag_fatal_at(int errnum, const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, file, line, errnum, format, args);
  va_end(args);
  exit(1);
}

void diag_plain(int status, int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(false, nullptr, 0, errnum, format, args);
  va_end(args);
  if (status) exit(status);
}

void report_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, location_file, location_line, 0, format, args);
  va_end(args);
  after_report(diag_warning_status);
}

void report_warning_errno(int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, location_file, location_line, errnum, format, args);
  va_end(args);
  after_report(diag_warning_status);
}

void report_error(int errnum, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(true, location_file, location_line, errnum, format, args);
  va_end(args);
  after_report(diag_warning_status);
  run_status = 1;
}

void internal_error(const char* text) {
  report_warning("INTERNAL ERROR: %s", text);
  abort();
}

void memory_exhausted() {
  diag_plain(failure_status, 0, "memory exhausted");
  exit(failure_status);
}

void* xmalloc(size_t n) {
  void* p = malloc(n ? n : 1);
  if (!p) memory_exhausted();
  return p;
}

void* xrealloc(void* p, size_t n) {
  void* q = realloc(p, n ? n : 1);
  if (!q) memory_exhausted();
  return q;
}

char* xstrdup(const char* s) { return xmemdup0(s, strlen(s)); }

char* xmemdup0(const char* p, size_t n) {
  char* q = static_cast<char*>(xmalloc(n + 1));
  if (n) memcpy(q, p, n);
  q[n] = '\0';
  return q;
}

int xvfprintf(FILE* stream, const char* format, va_list args) {
  int r = vfprintf(stream, format, args);
  if (r < 0 && !ferror(stream))
    diag_plain(failure_status, errno, "cannot perform formatted output");
  return r;
}

int xfprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = xvfprintf(stream, format, args);
  va_end(args);
  return r;
}

// ---------------------------------------------------------------------------
// Failures of the support services.

namespace {

[[noreturn]] void arena_out_of_memory() {
  fputs("memory exhausted\n", stderr);
  exit(failure_status);
}

// The support services' messages are plain diagnostics.
void report_support_failure(int status, int errnum, const char* format, va_list args) {
  write_message(false, nullptr, 0, errnum, format, args);
  if (status) exit(status);
}

}  // namespace

void install_failure_handlers() {
  set_arena_failure_handler(arena_out_of_memory);
  set_failure_reporters({report_support_failure, memory_exhausted, internal_error});
  // The standard containers allocate through operator new, whose failure
  // would otherwise end the run through std::terminate as a crash.
  std::set_new_handler(memory_exhausted);
}

// ---------------------------------------------------------------------------
// Fatal signals and stack overflow.  Everything the handlers write is
// prepared here in advance: in signal context we may only write(2) and
// _exit(2).

namespace {

void write_all(const char* text, size_t len) {
  while (len > 0) {
    ssize_t n = write(2, text, len);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    text += n;
    len -= static_cast<size_t>(n);
  }
}

void write_str(const char* text) { write_all(text, strlen(text)); }

// The one handler of every fatal signal.  Called with 0 by the overflow path,
// which wants no message from it.
void fatal_signal_handler(int sig) {
  if (sig == 0) return;
  int saved = errno;
  write_str(D.invocation);
  write_str(": ");
  write_str(D.crash_text);
  for (int i = 0; i < kFatalSignalCount; i++) {
    if (kFatalSignals[i] == sig && D.signal_descriptions[i]) {
      write_str(": ");
      write_str(D.signal_descriptions[i]);
    }
  }
  write_str("\n");
  run_fatal_signal_actions();
  errno = saved;
  write_coverage_counters();
  _exit(2);
}

void prepare_fatal_texts() {
  const char* format = "internal error detected; please report this bug to <%s>";
  size_t size = strlen(format) + strlen(kBugReportAddress) + 1;
  char* text = static_cast<char*>(xmalloc(size));
  snprintf(text, size, format, kBugReportAddress);
  D.crash_text = text;
  for (int i = 0; i < kFatalSignalCount; i++) {
    const char* description = strsignal(kFatalSignals[i]);
    D.signal_descriptions[i] = description ? xstrdup(description) : nullptr;
  }
  const char* tail = ": stack overflow\n";
  D.overflow_name_len = strlen(D.short_program);
  D.overflow_message_len = D.overflow_name_len + strlen(tail);
  D.overflow_message = static_cast<char*>(xmalloc(D.overflow_message_len + 1));
  memcpy(D.overflow_message, D.short_program, D.overflow_name_len);
  memcpy(D.overflow_message + D.overflow_name_len, tail, strlen(tail) + 1);
}

// -- Locating the stack --------------------------------------------------

struct StackRegion {
  uintptr_t low = 0, high = 0;  // the mapping that holds stack_probe
  uintptr_t below_end = 0;      // end of the nearest mapping below it (0: none)
};

uintptr_t parse_hex(const char** p, const char* end) {
  uintptr_t value = 0;
  for (; *p < end; ++*p) {
    char c = **p;
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;  // the kernel writes lower case
    else break;
    value = value * 16 + static_cast<uintptr_t>(digit);
  }
  return value;
}

// Reads the process's memory map with raw system calls only, so that the
// overflow handler can ask the kernel for the stack as it is at the fault
// (the stack mapping grows downwards while the program runs).
bool read_stack_region(StackRegion* region) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  size_t have = 0;
  bool found = false;
  uintptr_t previous_end = 0;
  for (;;) {
    ssize_t n = read(fd, buffer + have, sizeof buffer - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
    size_t start = 0;
    for (;;) {
      const char* line = buffer + start;
      const char* nl = static_cast<const char*>(memchr(line, '\n', have - start));
      if (!nl) break;
      const char* p = line;
      uintptr_t low = parse_hex(&p, nl);
      if (p < nl && *p == '-') {
        p++;
        uintptr_t high = parse_hex(&p, nl);
        if (low <= D.stack_probe && D.stack_probe < high) {
          region->low = low;
          region->high = high;
          region->below_end = previous_end;
          found = true;
          break;
        }
        previous_end = high;
      }
      start = static_cast<size_t>(nl + 1 - buffer);
    }
    if (found) break;
    memmove(buffer, buffer + start, have - start);
    have -= start;
    if (have == sizeof buffer) have = 0;  // an absurd line: drop it
  }
  close(fd);
  return found;
}

bool page_mapped(uintptr_t address) {
  unsigned char vec;
  void* page = reinterpret_cast<void*>(address & ~(D.page_size - 1));
  return mincore(page, D.page_size, &vec) == 0 || errno != ENOMEM;
}

// Lowest mapped page of the run of pages that holds stack_probe.
uintptr_t probe_stack_low() {
  uintptr_t low = D.stack_probe & ~(D.page_size - 1);
  while (low >= D.page_size && page_mapped(low - D.page_size)) low -= D.page_size;
  return low;
}

// True when the pages [from, to) are all unmapped.
bool range_unmapped(uintptr_t from, uintptr_t to) {
  for (uintptr_t a = from & ~(D.page_size - 1); a < to; a += D.page_size)
    if (page_mapped(a)) return false;
  return true;
}

// 1: a stack overflow; 0: some other fault; -1: cannot tell.
int classify_by_map(uintptr_t address) {
  StackRegion region;
  if (!read_stack_region(&region)) return -1;
  if (address >= region.low && address < region.high) return 1;
  if (address < region.low && address >= region.below_end)
    return region.low - address < address - region.below_end ? 1 : 0;
  return 0;
}

// Without a map: an overflow leaves unmapped pages between the address and
// the stack, and a wild pointer usually lands near some other mapping.
int classify_by_probing(uintptr_t address) {
  if (!page_mapped(D.stack_probe)) return -1;
  uintptr_t low = probe_stack_low();
  if (address >= low) return address <= D.stack_probe ? 1 : 0;
  uintptr_t gap = low - address;
  if (gap > address) return 0;
  return range_unmapped(address, low) && range_unmapped(address - gap, address) ? 1 : 0;
}

// The map is read only at a fault: reading it at start-up would cost every
// run a file of a hundred lines, and a map that cannot be read then is
// answered by probing all the same.
int classify_fault(uintptr_t address) {
  int verdict = classify_by_map(address);
  return verdict >= 0 ? verdict : classify_by_probing(address);
}

volatile sig_atomic_t in_overflow_handler = 0;
alignas(16) char alternate_stack[64 * 1024];

void segv_handler(int sig, siginfo_t* info, void*) {
  // A fault inside this handler, or one sent by kill(), is not ours to judge.
  if (in_overflow_handler || info->si_code <= 0) fatal_signal_handler(sig);
  in_overflow_handler = 1;
  if (classify_fault(reinterpret_cast<uintptr_t>(info->si_addr)) != 1)
    fatal_signal_handler(SIGSEGV);
  fatal_signal_handler(0);
  if (D.overflow_message_len <= 4095) {
    write_all(D.overflow_message, D.overflow_message_len);
  } else {
    write_all(D.overflow_message, D.overflow_name_len);
    write_all(D.overflow_message + D.overflow_name_len,
              D.overflow_message_len - D.overflow_name_len);
  }
  run_fatal_signal_actions();
  write_coverage_counters();
  _exit(failure_status);
}

bool install_overflow_detector() {
  D.stack_probe = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  long size = sysconf(_SC_PAGESIZE);
  if (size > 0) D.page_size = static_cast<uintptr_t>(size);
  // Probing, the answer when the map cannot be read at a fault, must work.
  if (!page_mapped(D.stack_probe)) return false;

  stack_t ss;
  ss.ss_sp = alternate_stack;
  ss.ss_size = sizeof alternate_stack;
  ss.ss_flags = 0;
  if (sigaltstack(&ss, nullptr) != 0) return false;

  struct sigaction act;
  memset(&act, 0, sizeof act);
  sigemptyset(&act.sa_mask);
  act.sa_sigaction = segv_handler;
  act.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  return sigaction(SIGSEGV, &act, nullptr) == 0;
}

}  // namespace

bool install_fatal_signal_handling() {
  prepare_fatal_texts();
  struct sigaction act;
  memset(&act, 0, sizeof act);
  sigemptyset(&act.sa_mask);
  act.sa_handler = fatal_signal_handler;
  act.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kFatalSignals) sigaction(sig, &act, nullptr);
  return install_overflow_detector();
}

void diagnostics_reset_for_testing() {
  free(const_cast<char*>(D.crash_text));
  for (const char* text : D.signal_descriptions) free(const_cast<char*>(text));
  free(D.overflow_message);
  D = Diagnostics();
  run_status = 0;
  diag_warning_status = 0;
  failure_status = 1;
}
