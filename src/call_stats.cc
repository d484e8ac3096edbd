// The table, one line per macro called, largest self time first:
//
//      calls        total         self        bytes  depth  name
//          3     0.000012     0.000010           42      2  fact
//  ...
//          9     0.000030     0.000030          120      4  (total)
//
// Times in seconds from a monotonic clock.  total: from the start of a call
// (its argument collection included) to the end of its expansion, counted
// once for a macro whose calls nest in each other; self: total less the
// calls begun inside.  The name is the last field; its bytes that are blanks
// or control bytes, a backslash or a parenthesis are written as \xHH, so a
// name is one field and never "(total)", which labels the totals line: all
// calls, the time spent in calls (in both time columns), all bytes and the
// deepest nesting.
#include "call_stats.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics.h"
#include "replace_file.h"

bool call_stats_on = false;
void (*call_watch)(size_t) = nullptr;

namespace {

struct MacroStats {
  std::string name;
  uint64_t calls = 0;
  int64_t total_ns = 0;
  int64_t self_ns = 0;
  uint64_t bytes = 0;
  int depth = 0;
  int open_calls = 0;  // calls of it under way, so nested ones count once in total
};

struct Frame {
  MacroStats* macro;
  int64_t start_ns;
  int64_t inner_ns;  // time of the calls begun inside this one
};

struct CallStats {
  const char* file = nullptr;       // nullptr: standard error
  std::deque<MacroStats> macros;    // stable addresses for by_name
  std::unordered_map<std::string_view, MacroStats*> by_name;  // views of macros' names
  std::vector<Frame> frames;
};

// Made at start-up only when asked for, so that a run without statistics
// allocates nothing for them.
CallStats* stats = nullptr;

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

MacroStats* macro_named(std::string_view name) {
  auto it = stats->by_name.find(name);
  if (it != stats->by_name.end()) return it->second;
  MacroStats* m = &stats->macros.emplace_back();
  m->name.assign(name);
  stats->by_name.emplace(m->name, m);
  return m;
}

void append_name(std::string* out, const std::string& name) {
  if (name.empty()) {
    *out += "()";
    return;
  }
  for (unsigned char c : name) {
    if (c <= ' ' || c == 0x7f || c == '\\' || c == '(' || c == ')') {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      *out += hex;
    } else {
      *out += static_cast<char>(c);
    }
  }
}

void append_row(std::string* out, uint64_t calls, int64_t total_ns, int64_t self_ns,
                uint64_t bytes, int depth) {
  char line[128];
  snprintf(line, sizeof line, "%10llu %12.6f %12.6f %12llu %6d  ",
           static_cast<unsigned long long>(calls), static_cast<double>(total_ns) / 1e9,
           static_cast<double>(self_ns) / 1e9, static_cast<unsigned long long>(bytes), depth);
  *out += line;
}

std::string table() {
  std::vector<const MacroStats*> rows;
  for (const MacroStats& m : stats->macros) rows.push_back(&m);
  std::sort(rows.begin(), rows.end(), [](const MacroStats* a, const MacroStats* b) {
    if (a->self_ns != b->self_ns) return a->self_ns > b->self_ns;
    if (a->calls != b->calls) return a->calls > b->calls;
    return a->name < b->name;
  });
  std::string out = "     calls        total         self        bytes  depth  name\n";
  uint64_t calls = 0, bytes = 0;
  int64_t time_ns = 0;
  int depth = 0;
  for (const MacroStats* m : rows) {
    append_row(&out, m->calls, m->total_ns, m->self_ns, m->bytes, m->depth);
    append_name(&out, m->name);
    out += '\n';
    calls += m->calls;
    bytes += m->bytes;
    time_ns += m->self_ns;
    depth = std::max(depth, m->depth);
  }
  append_row(&out, calls, time_ns, time_ns, bytes, depth);
  out += "(total)\n";
  return out;
}

}  // namespace

void call_stats_start(const char* file) {
  stats = new CallStats;
  stats->file = file;
  call_stats_on = true;
}

void call_stats_begin(const char* name, size_t len, int depth) {
  if (!stats) return;
  MacroStats* m = macro_named(std::string_view(name, len));
  m->calls++;
  m->open_calls++;
  if (depth > m->depth) m->depth = depth;
  stats->frames.push_back(Frame{m, now_ns(), 0});
}

void call_stats_end(size_t bytes) {
  if (!stats) {
    if (call_watch) call_watch(bytes);
    return;
  }
  Frame f = stats->frames.back();
  stats->frames.pop_back();
  int64_t elapsed = now_ns() - f.start_ns;
  MacroStats* m = f.macro;
  m->self_ns += elapsed - f.inner_ns;
  if (--m->open_calls == 0) m->total_ns += elapsed;
  m->bytes += bytes;
  if (!stats->frames.empty()) stats->frames.back().inner_ns += elapsed;
}

bool call_stats_finish() {
  if (!call_stats_on || !stats) return true;
  call_stats_on = false;
  // tqexit and fatal errors end the run from inside calls.
  while (!stats->frames.empty()) call_stats_end(0);
  std::string text = table();
  if (!stats->file) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
    return true;
  }
  if (replace_file_with(stats->file, text.data(), text.size())) return true;
  diag_plain(0, errno, "cannot write call statistics to `%s'", stats->file);
  return false;
}

void call_stats_reset_for_testing() {
  delete stats;
  stats = nullptr;
  call_stats_on = false;
  call_watch = nullptr;
}
