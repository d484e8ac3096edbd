// Frozen state files: a line-oriented format of directives with counted
// strings.  The writer replaces an existing state only once the new one is
// complete; the reader trusts nothing in the file, least of all its lengths.
#include "frozen_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtin/builtin.h"
#include "diagnostics.h"
#include "include_path.h"
#include "input.h"
#include "output.h"
#include "replace_file.h"
#include "short_bytes.h"
#include "symbols.h"
#include "tokenizer.h"

namespace {

// ---------------------------------------------------------------------------
// Writing.

// The state file being written; a run that ends inside the writer (a fatal
// error) leaves it to the end of the process.
FILE* target_being_written = nullptr;

// Opens the stream the state is written to, through a replacement that
// keeps the previous state until the new one is complete (or, where that
// cannot be done faithfully, in place).
FILE* open_frozen_target(const char* path) {
  int fd = replace_file_begin(path).fd;
  if (fd < 0) diag_fatal(errno, "cannot open `%s'", path);
  FILE* f = fdopen(fd, "w");
  if (!f) {
    int saved = errno;
    close(fd);
    replace_file_abandon();
    diag_fatal(saved, "cannot open `%s'", path);
  }
  return f;
}

bool is_default(const Delimiter& d, const char* text) {
  return d.len == static_cast<int>(strlen(text)) && memcmp(d.text, text, d.len) == 0;
}

void write_delimiters(FILE* f, char letter, const Delimiter& a, const Delimiter& b) {
  xfprintf(f, "%c%d,%d\n", letter, a.len, b.len);
  fwrite(a.text, 1, static_cast<size_t>(a.len), f);
  fwrite(b.text, 1, static_cast<size_t>(b.len), f);
  fputc('\n', f);
}

void write_definition(FILE* f, char letter, const char* name, const char* text) {
  size_t name_len = strlen(name);
  size_t text_len = strlen(text);
  xfprintf(f, "%c%d,%d\n", letter, static_cast<int>(name_len), static_cast<int>(text_len));
  fwrite(name, 1, name_len, f);
  fwrite(text, 1, text_len, f);
  fputc('\n', f);
}

// Reused for every name, so writing a big table does not allocate per name.
std::vector<Symbol*> definition_stack;

// Writes every definition of one name, oldest first, so that pushing them in
// file order rebuilds the same stack.
void freeze_symbol(Symbol* top, void* data) {
  FILE* f = static_cast<FILE*>(data);
  definition_stack.clear();
  for (Symbol* s = top; s; s = s->stack) definition_stack.push_back(s);
  for (auto it = definition_stack.rbegin(); it != definition_stack.rend(); ++it) {
    Symbol* s = *it;
    switch (s->value.type) {
      case TD_TEXT:
        write_definition(f, 'T', s->name, s->value.text);
        break;
      case TD_BUILTIN: {
        const BuiltinDesc* desc = find_builtin_by_handler(s->value.handler);
        if (!desc) internal_error("builtin not found in builtin table!");
        write_definition(f, 'F', s->name, desc->name);
        break;
      }
      case TD_VOID:  // only carries a trace mark
        break;
      default:
        internal_error("bad token data type in freeze_symbol ()");
    }
  }
}

// ---------------------------------------------------------------------------
// Reading.

// Counted strings are read in steps that at most double what has arrived, so
// a length the file cannot back up costs no more memory than the bytes that
// are really there.
constexpr size_t kFirstStep = 1 << 20;
constexpr size_t kInputBlock = 1 << 16;
// Every decision about a header ("V1\n", "-FIRST,SECOND\n") is made within
// its first 24 bytes: a number is judged by at most ten digits and the byte
// after them.
constexpr size_t kHeaderWindow = 24;

// The reader does its own buffering on the file's descriptor, and parses
// headers where they lie in the buffer.  A text definition that lies whole
// in the buffer is taken where it lies, its text copied once into the
// symbol table (nearly every directive of a large state); longer strings
// are copied out in blocks.  A newline counts as the current line's end
// when it is consumed, so messages about a header still name its line.
struct FrozenReader {
  int fd = -1;
  unsigned char* in = nullptr;  // kInputBlock bytes and a NUL after in_end
  size_t in_pos = 0;
  size_t in_end = 0;
  int read_errno = 0;  // a failed read ends the input; reported at the end
  bool at_end = false;
  char* buf[2] = {nullptr, nullptr};
  size_t cap[2] = {0, 0};
};

// The state being read and its file: a run that ends inside the reader (an
// ill-formed file is a fatal error) leaves them to the end of the process.
FrozenReader reading;
FILE* reading_file = nullptr;

void release_reader() {
  free(reading.in);
  free(reading.buf[0]);
  free(reading.buf[1]);
  reading = FrozenReader();
}

// Reads up to n bytes from the descriptor; 0 at the end or after an error.
size_t read_some(FrozenReader* r, void* to, size_t n) {
  if (r->at_end) return 0;
  for (;;) {
    ssize_t got = read(r->fd, to, n);
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) r->read_errno = errno;
    r->at_end = true;
    return 0;
  }
}

// Moves the unread bytes to the front of the input buffer and reads more
// behind them; false when nothing more came.
[[gnu::noinline]] bool read_more(FrozenReader* r) {
  size_t left = r->in_end - r->in_pos;
  if (left == kInputBlock) return false;
  memmove(r->in, r->in + r->in_pos, left);
  r->in_pos = 0;
  r->in_end = left;
  size_t got = read_some(r, r->in + left, kInputBlock - left);
  r->in_end += got;
  r->in[r->in_end] = '\0';
  return got != 0;
}

// Whether n bytes (at most kInputBlock) lie unread in the buffer, reading
// more as needed; false when the file ends first.
inline bool have(FrozenReader* r, size_t n) {
  while (r->in_end - r->in_pos < n)
    if (!read_more(r)) return false;
  return true;
}

inline int next_byte(FrozenReader* r) {
  if (r->in_pos == r->in_end && !have(r, 1)) return EOF;
  int c = r->in[r->in_pos++];
  input_count_lines(c == '\n');
  return c;
}

// Copies n bytes to `to`, from the buffer first and then from the file;
// false when the file ends first.
bool read_block(FrozenReader* r, char* to, size_t n) {
  size_t buffered = std::min(n, r->in_end - r->in_pos);
  memcpy(to, r->in + r->in_pos, buffered);
  r->in_pos += buffered;
  for (size_t have = buffered; have < n;) {
    size_t got = read_some(r, to + have, n - have);
    if (got == 0) return false;
    have += got;
  }
  return true;
}

[[noreturn]] void expecting(char c) { diag_fatal(0, "expecting character `%c' in frozen file", c); }
[[noreturn]] void expecting_line_feed() { diag_fatal(0, "expecting line feed in frozen file"); }

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Decimal digits from *p on, in the buffer; *p is left at the first byte
// after them (the NUL after the buffered bytes ends every run).  No digits
// at all is 0.  Leading zeros are allowed; the digits are taken while the
// number is below 214748365, and a digit after them overflows.
[[gnu::noinline]] long long_header_number(const unsigned char** p, long limit) {
  long n = 0;
  while (is_digit(**p) && n < 214748365) n = n * 10 + (*(*p)++ - '0');
  if (n > limit || is_digit(**p)) diag_fatal(0, "integer overflow in frozen file");
  return n;
}

// long_header_number for the common run of up to nine digits, which is
// taken whole and cannot reach the limits.
inline long header_number(const unsigned char** p, long limit) {
  const unsigned char* q = *p;
  uint64_t n = 0;
  for (unsigned d; (d = static_cast<unsigned>(*q) - '0') < 10; q++) n = n * 10 + d;
  if (q - *p > 9) return long_header_number(p, limit);
  *p = q;
  return static_cast<long>(n);
}

// The rest of a directive header after its letter, "FIRST,SECOND\n" (FIRST
// may be negative for a D directive), consumed up to and with its newline,
// which the caller counts once the strings are read.  The end of the file
// and a NUL byte are both no digit, comma or newline.
void read_header(FrozenReader* r, bool negative_ok, long* first, long* second) {
  have(r, kHeaderWindow);
  const unsigned char* p = r->in + r->in_pos;
  if (negative_ok && *p == '-') {
    p++;
    *first = -header_number(&p, 2147483648L);
  } else {
    *first = header_number(&p, INT_MAX);
  }
  if (*p++ != ',') expecting(',');
  *second = header_number(&p, INT_MAX);
  if (*p++ != '\n') expecting_line_feed();
  r->in_pos = static_cast<size_t>(p - r->in);
}

// The next directive letter, past empty lines and comment lines.
inline int skip_to_directive(FrozenReader* r) {
  int c;
  do {
    c = next_byte(r);
    if (c == '#') {
      while ((c = next_byte(r)) != '\n')
        if (c == EOF) expecting_line_feed();
    }
  } while (c == '\n');
  return c;
}

void read_version(FrozenReader* r) {
  if (skip_to_directive(r) != 'V') expecting('V');
  have(r, kHeaderWindow);
  const unsigned char* p = r->in + r->in_pos;
  if (!is_digit(*p)) diag_fatal(0, "ill-formed frozen file, version directive expected");
  long version = header_number(&p, INT_MAX);
  if (version > 1)
    diag_report(63, 0, "frozen file version %d greater than max supported of 1",
                static_cast<int>(version));
  if (version == 0) diag_fatal(0, "ill-formed frozen file, version directive expected");
  if (*p++ != '\n') expecting_line_feed();
  r->in_pos = static_cast<size_t>(p - r->in);
  input_count_lines(1);
}

void ensure_capacity(FrozenReader* r, int which, size_t need) {
  if (need <= r->cap[which]) return;
  r->buf[which] = static_cast<char*>(xrealloc(r->buf[which], need));
  r->cap[which] = need;
}

// Reads len bytes into buffer `which`, NUL-terminated, and returns how many
// newlines they hold.
size_t read_counted(FrozenReader* r, int which, size_t len) {
  // Names and most bodies lie whole in the input buffer.
  if (len < r->cap[which] && len <= r->in_end - r->in_pos) {
    char* to = r->buf[which];
    memcpy(to, r->in + r->in_pos, len);
    r->in_pos += len;
    to[len] = '\0';
    return count_newlines_in(to, len);
  }
  size_t have = 0;
  while (have < len) {
    size_t step = std::min(len - have, std::max(kFirstStep, have));
    ensure_capacity(r, which, have + step + 1);
    if (!read_block(r, r->buf[which] + have, step)) diag_fatal(0, "premature end of frozen file");
    have += step;
  }
  ensure_capacity(r, which, len + 1);
  r->buf[which][len] = '\0';
  return count_newlines_in(r->buf[which], len);
}

// Whether the n bytes at p may hold a NUL or a newline: true for any
// control byte below 11 among them, and for more than 64 bytes, which the
// library's searches handle faster.  Most names with their texts are short
// and hold neither, and so skip both searches.
inline bool may_hold_nul_or_newline(const char* p, size_t n) {
  if (n > 64) return true;
  if (n < 8) {
    for (size_t i = 0; i < n; i++)
      if (static_cast<unsigned char>(p[i]) < 11) return true;
    return false;
  }
  // A byte of x below 11 sets the high bit of its byte of (x - 11 * ones) &
  // ~x; the lowest such byte always does, so the test for any is exact.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t found = 0;
  uint64_t x;
  for (size_t i = 0; i + 8 < n; i += 8) {
    memcpy(&x, p + i, 8);
    found |= (x - 11 * kOnes) & ~x;
  }
  memcpy(&x, p + n - 8, 8);  // the last eight bytes, overlapping the rest
  found |= (x - 11 * kOnes) & ~x;
  return (found & 0x80 * kOnes) != 0;
}

// A T directive whose name, text and closing newline (need bytes) lie in
// the buffer and whose text suits the table's pool: the name is looked up
// where it lies and the text copied once, straight to where the definition
// keeps it.  Both strings count only up to a NUL byte in them.
void push_text_in_place(FrozenReader* r, size_t name_size, size_t text_size) {
  const char* name = reinterpret_cast<const char*>(r->in + r->in_pos);
  const char* text = name + name_size;
  size_t name_len = name_size;
  size_t len = text_size;
  size_t newlines = 0;
  if (may_hold_nul_or_newline(name, name_size + text_size)) {
    if (memchr(name, '\0', name_size + text_size)) {
      name_len = strnlen(name, name_size);
      len = strnlen(text, text_size);
    }
    newlines = count_newlines_in(name, name_size + text_size);
  }
  input_count_lines(1 + static_cast<int>(newlines));
  if (text[text_size] != '\n') {
    r->in_pos += name_size + text_size;
    expecting_line_feed();
  }
  r->in_pos += name_size + text_size + 1;
  push_pooled_text_macro(name, static_cast<int>(name_len), text, static_cast<int>(len));
  input_count_lines(1);
}

void read_directive(FrozenReader* r, int letter) {
  long first;
  long second;
  read_header(r, letter == 'D', &first, &second);
  if (letter == 'T' && second < static_cast<long>(kPooledTextLimit)) {
    size_t need = static_cast<size_t>(first) + static_cast<size_t>(second) + 1;
    if (need <= r->in_end - r->in_pos || (need < kInputBlock / 2 && have(r, need))) {
      push_text_in_place(r, static_cast<size_t>(first), static_cast<size_t>(second));
      return;
    }
  }

  // The header's newline counts once its strings have been read.
  size_t newlines = 1;
  if (letter != 'D') newlines += read_counted(r, 0, static_cast<size_t>(first));
  newlines += read_counted(r, 1, static_cast<size_t>(second));
  input_count_lines(static_cast<int>(newlines));
  if (r->in_pos == r->in_end) have(r, 1);
  if (r->in_pos == r->in_end || r->in[r->in_pos] != '\n') expecting_line_feed();
  r->in_pos++;

  const char* a = r->buf[0];
  const char* b = r->buf[1];
  switch (letter) {
    case 'C':
      set_comments(a, b);
      break;
    case 'Q':
      set_quotes(a, b);
      break;
    case 'T':
      define_text_macro(a, static_cast<int>(strlen(a)), b, strlen(b), SYMBOL_PUSH);
      break;
    case 'F':
      define_builtin_symbol(a, find_builtin_by_name(b), SYMBOL_PUSH);
      break;
    case 'D':
      make_diversion(static_cast<int>(first));
      if (second != 0) output_text(b, static_cast<size_t>(second));
      break;
  }
  input_count_lines(1);  // the directive's closing newline
}

}  // namespace

void write_frozen_state(const char* path) {
  FILE* f = open_frozen_target(path);
  target_being_written = f;
  static char buffer[1 << 16];
  setvbuf(f, buffer, _IOFBF, sizeof buffer);

  xfprintf(f, "# This is a frozen state file generated by %s\n", "ZUB TQ " TQ_VERSION);
  xfprintf(f, "V1\n");
  if (!is_default(left_quote, "`") || !is_default(right_quote, "'"))
    write_delimiters(f, 'Q', left_quote, right_quote);
  if (!is_default(begin_comment, "#") || !is_default(end_comment, "\n"))
    write_delimiters(f, 'C', begin_comment, end_comment);
  for_each_symbol(freeze_symbol, f);
  definition_stack = std::vector<Symbol*>();
  dump_diversions(f);
  fputs("# End of frozen state file\n", f);

  target_being_written = nullptr;
  if (close_stream(f) != 0) {
    replace_file_abandon();
    diag_fatal(errno, "unable to create frozen state");
  }
  if (!replace_file_commit()) diag_fatal(errno, "unable to create frozen state");
}

void read_frozen_state(const char* path) {
  FILE* f = search_include_path(path, nullptr);
  if (!f) diag_fatal_at(errno, "", 0, "cannot open %s", path);

  reading_file = f;
  FrozenReader& r = reading;
  r.fd = fileno(f);
  struct stat st;
  if (fstat(r.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    expect_symbol_bytes(static_cast<size_t>(st.st_size));
  r.in = static_cast<unsigned char*>(xmalloc(kInputBlock + 1));
  r.in[0] = '\0';
  input_move_location(Location{path, 1});
  ensure_capacity(&r, 0, 100);
  ensure_capacity(&r, 1, 100);
  r.buf[0][0] = r.buf[1][0] = '\0';

  read_version(&r);
  for (;;) {
    int c = skip_to_directive(&r);
    if (c == EOF) break;
    switch (c) {
      case 'C':
      case 'D':
      case 'F':
      case 'Q':
      case 'T':
        read_directive(&r, c);
        break;
      default:
        diag_fatal(0, "ill-formed frozen file");
    }
  }

  int read_errno = r.read_errno;
  release_reader();
  reading_file = nullptr;
  if (close_stream(f) != 0 || read_errno) {
    diag_fatal(read_errno ? read_errno : errno, "unable to read frozen state");
  }
  input_move_location(Location{"", 0});
}

void frozen_state_reset_for_testing() {
  definition_stack = std::vector<Symbol*>();
  release_reader();
  if (reading_file) fclose(reading_file);
  reading_file = nullptr;
  if (target_being_written) fclose(target_being_written);
  target_being_written = nullptr;
  replace_file_abandon();
}
