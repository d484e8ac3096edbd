#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "arena.h"
#include "diagnostics.h"
#include "output.h"
#include "tracing.h"

const char* location_file = "";
int location_line = 0;

namespace {

enum BlockKind { BLOCK_STRING = 0, BLOCK_FILE = 1, BLOCK_BUILTIN = 2 };

struct InputBlock {
  InputBlock* prev;
  int kind;
  const char* file;  // in the file-name store, or a location current at push
  int line;
  // String block: its unread text.  File block: the unread bytes of the
  // current line (see next_char_slow).
  InputCursor cursor;
  // File block: the stream is only closed; its descriptor is read with
  // read(2) into buffer.  buffer[0] keeps the last byte of the previous
  // fill, so the byte before cursor.next is always at hand; the data runs
  // from buffer + 1 to buffer_end, followed by a NUL.
  FILE* stream;
  int fd;
  unsigned char* buffer;
  unsigned char* buffer_end;
  bool read_failed;
  bool end_seen;       // the end was met: never read the descriptor again
  bool close_at_end;   // false for standard input
  BuiltinHandler handler;  // builtin token block
};

// Standard input outlives its blocks: it can be named more than once, its
// end stays met once a read met it, and its failure is reported again when
// it is closed at exit.
struct StandardInput {
  InputBlock* block;  // the block reading it, while one is on the stack
  bool end_seen;
  bool failed;
};

// The input stack's state.
struct InputStack {
  // Blocks and pushed text live in input_arena, last in first out;
  // releasing a block releases everything pushed after it.  The wrap-up
  // arena becomes the input arena at each wrap-up pass.
  Arena* input_arena = nullptr;
  Arena* wrapup_arena = nullptr;
  // File names outlive their blocks: traced calls and diagnostics may still
  // show a name after its file was popped.
  Arena* file_names = nullptr;

  InputBlock* input_top = nullptr;
  InputBlock* wrapup_top = nullptr;
  InputBlock* pending = nullptr;  // begun by push_string_begin, not yet linked

  bool location_stale = false;

  StandardInput standard_input = {nullptr, false, false};
  // Set when standard output is a terminal: what was written goes out
  // before a read that may wait for the person typing.
  bool flush_before_read = false;

  InputCursor no_cursor = {nullptr, nullptr, false};
};
InputStack S;

// Large enough that the system calls and the per-fill work vanish next to
// the scanning of the bytes, and that a pipe is emptied in few reads.
constexpr size_t kFileBufferSize = 256 * 1024;
// A pipe of the default 64 KiB makes the writer and tq take turns every
// 64 KiB, each turn a wake-up of a sleeping process; with a larger pipe both
// run on for longer.  (The kernel refuses more than its per-user limit, and
// a refusal changes nothing.)
[[maybe_unused]] constexpr int kPipeSize = 1024 * 1024;

// Ends a block's text, the arena's open object, with its NUL, so that the
// bytes after the NUL are in the arena's chunk (see input_block_span).
inline void end_with_nul(Arena* arena) {
  arena->reserve(1 + kReadableTail)[0] = '\0';
  arena->commit(1);
}

// The end of the line that begins or goes on at p: just past its newline,
// or the end of the buffered data.
inline const unsigned char* line_end(const unsigned char* p, const unsigned char* end) {
  const void* nl = memchr(p, '\n', static_cast<size_t>(end - p));
  return nl ? static_cast<const unsigned char*>(nl) + 1 : end;
}

// Reads the next stretch of a file.  The current line is left unmeasured
// (cursor.end == cursor.next), so that next_char_slow counts a line that
// begins with the new data.  False at the end of the file or on a read
// error.  A terminal gives one line per read, and a single end-of-file key
// press gives a read of nothing, after which the file is never read again.
bool refill(InputBlock* b) {
  if (b->end_seen) return false;
  if (S.flush_before_read) flush_standard_output();
  b->buffer[0] = b->buffer_end[-1];
  ssize_t n;
  do {
    n = read(b->fd, b->buffer + 1, kFileBufferSize);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) b->read_failed = true;
    b->end_seen = true;
    // A failed read is tried again when standard input is named again.
    if (b == S.standard_input.block) {
      if (n == 0) S.standard_input.end_seen = true;
      else S.standard_input.failed = true;
    }
    return false;
  }
  b->cursor.next = b->cursor.end = b->buffer + 1;
  b->buffer_end = b->buffer + 1 + n;
  *b->buffer_end = '\0';  // the scans' stop byte, see input_block_span
  if (input_fast == &b->cursor) input_fast_stop = b->buffer_end;
  return true;
}

}  // namespace

InputCursor* input_fast = &S.no_cursor;
const unsigned char* input_fast_stop = nullptr;

namespace {

// The fast paths read the top block only while the location is current, so
// a read after a push or pop always goes through next_char_slow first.
void refresh_fast() {
  input_fast = &S.no_cursor;
  input_fast_stop = nullptr;
  if (S.location_stale || !S.input_top) return;
  if (S.input_top->kind == BLOCK_STRING) {
    input_fast = &S.input_top->cursor;
    input_fast_stop = S.input_top->cursor.end;
  } else if (S.input_top->kind == BLOCK_FILE) {
    input_fast = &S.input_top->cursor;
    input_fast_stop = S.input_top->buffer_end;
  }
}

void set_stale() {
  S.location_stale = true;
  input_fast = &S.no_cursor;
  input_fast_stop = nullptr;
}

// What the next read establishes after a push or pop: the top block's
// location becomes current (the fast paths are set by the caller).
inline void make_location_current(const InputBlock* b) {
  S.location_stale = false;
  location_file = b->file;
  location_line = b->line;
}

InputBlock* new_block(Arena* arena, int kind) {
  InputBlock* b = new (arena->alloc(sizeof(InputBlock))) InputBlock{};
  b->kind = kind;
  b->file = location_file;
  b->line = location_line;
  return b;
}

void discard_pending() {
  if (!S.pending) return;
  S.input_arena->release(S.pending);
  S.pending = nullptr;
}

void pop_input() {
  InputBlock* b = S.input_top;
  switch (b->kind) {
    case BLOCK_STRING:
    case BLOCK_BUILTIN:
      break;
    case BLOCK_FILE:
      if (debug_flags & DEBUG_INPUT) {
        if (b->prev)
          debug_message("input reverted to %s, line %d", b->prev->file, b->prev->line);
        else
          debug_message("input exhausted");
      }
      if (b->read_failed) {
        report_error(0, "read error");
        if (b->close_at_end) fclose(b->stream);
      } else if (b->close_at_end && fclose(b->stream) != 0) {
        report_error(errno, "error reading file");
      }
      if (b == S.standard_input.block) S.standard_input.block = nullptr;
      output_needs_file_name();
      break;
    default:
      internal_error("input stack botch in pop_input ()");
  }
  InputBlock* below = b->prev;
  S.input_arena->release(b);
  S.pending = nullptr;
  S.input_top = below;
  set_stale();
}

}  // namespace

void input_init() {
  S.input_top = S.wrapup_top = S.pending = nullptr;
  location_file = "";
  location_line = 0;
  S.location_stale = false;
  input_fast = &S.no_cursor;
  input_fast_stop = nullptr;
  S.standard_input = {nullptr, false, false};
  S.flush_before_read = isatty(1) == 1;
  delete S.input_arena;
  delete S.wrapup_arena;
  delete S.file_names;
  S.input_arena = new Arena;
  S.wrapup_arena = new Arena;
  S.file_names = new Arena;
}

void push_input_file(FILE* stream, const char* name, bool close_at_end) {
  discard_pending();
  if (debug_flags & DEBUG_INPUT) debug_message("input read from %s", name);
  S.file_names->grow_str(name);
  S.file_names->grow_byte('\0');
  const char* stored = static_cast<const char*>(S.file_names->finish());
  InputBlock* b = new_block(S.input_arena, BLOCK_FILE);
  b->file = stored;
  b->line = 1;
  b->stream = stream;
  b->fd = fileno(stream);
  b->close_at_end = close_at_end;
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (fstat(b->fd, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(b->fd, F_SETPIPE_SZ, kPipeSize);
#endif
  b->buffer = static_cast<unsigned char*>(
      S.input_arena->alloc(kFileBufferSize + 2 + kReadableTail));
  b->buffer[0] = '\0';  // no newline before the first line
  b->buffer_end = b->buffer + 1;
  *b->buffer_end = '\0';
  b->cursor.next = b->cursor.end = b->buffer_end;
  b->cursor.counts_lines = true;
  if (!close_at_end) {
    S.standard_input.block = b;
    b->end_seen = S.standard_input.end_seen;
  }
  output_needs_file_name();
  b->prev = S.input_top;
  S.input_top = b;
  set_stale();
}

void push_builtin_token(BuiltinHandler handler) {
  discard_pending();
  InputBlock* b = new_block(S.input_arena, BLOCK_BUILTIN);
  b->handler = handler;
  b->prev = S.input_top;
  S.input_top = b;
  set_stale();
}

namespace {

[[gnu::always_inline]] inline Arena* begin_string_block(bool drop_finished) {
  if (S.pending) internal_error("recursive push_string!");
  // Expansions that expand to further calls would otherwise pile up
  // exhausted blocks for as long as the loop runs.  A string block needs
  // nothing of pop_input but its release.
  InputBlock* top = S.input_top;
  if (drop_finished && top && top->kind == BLOCK_STRING && top->cursor.next == top->cursor.end) {
    do {
      InputBlock* below = top->prev;
      S.input_arena->release(top);
      top = below;
    } while (top && top->kind == BLOCK_STRING && top->cursor.next == top->cursor.end);
    S.input_top = top;
    set_stale();
  }
  // Only the fields a string block uses.
  InputBlock* b = static_cast<InputBlock*>(S.input_arena->alloc(sizeof(InputBlock)));
  b->kind = BLOCK_STRING;
  b->file = location_file;
  b->line = location_line;
  b->cursor.counts_lines = false;
  S.pending = b;
  return S.input_arena;
}

}  // namespace

Arena* push_string_begin() { return begin_string_block(true); }
Arena* push_string_begin_keeping_input() { return begin_string_block(false); }

const char* push_string_end() {
  if (!S.pending) return nullptr;
  size_t n = S.input_arena->object_size();
  if (n == 0) {
    S.input_arena->release(S.pending);
    S.pending = nullptr;
    return nullptr;
  }
  end_with_nul(S.input_arena);
  const unsigned char* text = static_cast<const unsigned char*>(S.input_arena->finish());
  InputBlock* b = S.pending;
  b->cursor.next = text;
  // Reading stops at the first NUL byte; finding it once here keeps the
  // per-byte test out of the fast path.
  b->cursor.end = static_cast<const unsigned char*>(memchr(text, '\0', n + 1));
  b->prev = S.input_top;
  S.input_top = b;
  S.pending = nullptr;
  // The block's location is current at once, as the next read would make it.
  make_location_current(b);
  input_fast = &b->cursor;
  input_fast_stop = b->cursor.end;
  return reinterpret_cast<const char*>(text);
}

void save_wrapup_text(const char* text) {
  InputBlock* b = new_block(S.wrapup_arena, BLOCK_STRING);
  size_t n = strlen(text);
  S.wrapup_arena->grow(text, n);
  end_with_nul(S.wrapup_arena);
  const unsigned char* copy = static_cast<const unsigned char*>(S.wrapup_arena->finish());
  b->cursor.next = copy;
  b->cursor.end = copy + n;
  b->prev = S.wrapup_top;
  S.wrapup_top = b;
}

bool start_wrapup_pass() {
  S.pending = nullptr;
  S.input_top = nullptr;
  S.standard_input.block = nullptr;
  S.input_arena->release_all();
  if (!S.wrapup_top) {
    S.file_names->release_all();
    S.wrapup_arena->release_all();
    location_file = "";
    location_line = 0;
    set_stale();
    return false;
  }
  std::swap(S.input_arena, S.wrapup_arena);
  S.input_top = S.wrapup_top;
  S.wrapup_top = nullptr;
  set_stale();
  return true;
}

int next_char_slow() {
  for (;;) {
    InputBlock* b = S.input_top;
    if (!b) {
      location_file = "";
      location_line = 0;
      return char_end;
    }
    if (S.location_stale) {
      make_location_current(b);
      refresh_fast();
    }
    switch (b->kind) {
      case BLOCK_STRING:
        if (b->cursor.next != b->cursor.end) return *b->cursor.next++;
        pop_input();
        break;
      case BLOCK_FILE:
        // The cursor has run to the end of a line or of the data: a
        // newline just before it means the next byte begins a line.  The
        // count comes first: the end of the file is met on the line after
        // a final newline.
        if (b->cursor.next == b->cursor.end) {
          if (b->cursor.next[-1] == '\n') location_line = ++b->line;
          if (b->cursor.next == b->buffer_end && !refill(b)) {
            pop_input();
            break;
          }
          b->cursor.end = line_end(b->cursor.next, b->buffer_end);
        }
        return *b->cursor.next++;
      case BLOCK_BUILTIN:
        pop_input();
        return char_builtin;
      default:
        internal_error("input stack botch in next_char ()");
    }
  }
}

int peek_input_slow() {
  for (InputBlock* b = S.input_top; b; b = b->prev) {
    switch (b->kind) {
      case BLOCK_STRING:
        if (b->cursor.next != b->cursor.end) return *b->cursor.next;
        break;
      case BLOCK_FILE:
        if (b->cursor.next != b->buffer_end || refill(b)) return *b->cursor.next;
        break;
      case BLOCK_BUILTIN:
        return char_builtin;
      default:
        internal_error("input stack botch in peek_input ()");
    }
  }
  return char_end;
}

void init_macro_token(TokenData* td) {
  // peek_input looks through exhausted blocks; drop them the way the read
  // below would, so that the builtin token is on top.
  for (InputBlock* b; (b = S.input_top) &&
                      ((b->kind == BLOCK_STRING && b->cursor.next == b->cursor.end) ||
                       (b->kind == BLOCK_FILE && b->end_seen));)
    pop_input();
  if (!S.input_top || S.input_top->kind != BLOCK_BUILTIN)
    internal_error("bad call to init_macro_token ()");
  td->type = TD_BUILTIN;
  td->handler = S.input_top->handler;
  td->text = td->full_text = nullptr;
  td->len = 0;
  next_char();
}

void mark_input_changed() { set_stale(); }

bool input_block_span_slow(const char** begin, const char** end) {
  InputBlock* b = S.input_top;
  if (!b) return false;
  // Right after a push or pop: what the next read would establish.
  if (S.location_stale && b->kind != BLOCK_BUILTIN) {
    make_location_current(b);
    refresh_fast();
  }
  const unsigned char* stop;
  if (b->kind == BLOCK_STRING)
    stop = b->cursor.end;
  else if (b->kind == BLOCK_FILE)
    stop = b->buffer_end;
  else
    return false;
  if (b->cursor.next == stop) return false;
  *begin = reinterpret_cast<const char*>(b->cursor.next);
  *end = reinterpret_cast<const char*>(stop);
  return true;
}

void input_consume_block_slow(size_t n, size_t newlines) {
  InputBlock* b = S.input_top;
  if (n == 0) return;
  if (b->kind == BLOCK_STRING) {
    b->cursor.next += n;
    return;
  }
  // The same count as reading byte by byte: a newline ends its line, and
  // the next line begins with the byte after it.
  int lines = static_cast<int>(newlines);
  bool unmeasured = b->cursor.next == b->cursor.end;
  if (unmeasured && b->cursor.next[-1] == '\n') lines++;
  b->cursor.next += n;
  // The line reached is left unmeasured: the bulk scans do not need its
  // end, and a single read measures it when it comes to it.
  if (b->cursor.next[-1] == '\n') lines--;
  b->cursor.end = b->cursor.next;
  b->line += lines;
  location_line = b->line;
}

bool input_drop_finished_string() {
  InputBlock* b = S.input_top;
  if (!b || S.pending || b->kind != BLOCK_STRING || b->cursor.next != b->cursor.end) return false;
  // What pop_input does for a string block, with the location of the
  // block below established at once instead of at the next read.
  InputBlock* below = b->prev;
  S.input_arena->release(b);
  S.input_top = below;
  if (!below) {
    set_stale();
    return true;
  }
  make_location_current(below);
  refresh_fast();
  return true;
}

bool reposition_standard_input() {
  if (lseek(0, 0, SEEK_CUR) == -1) return true;  // a pipe or a terminal
  // Seeking clears the end: a file that has grown since is read on.
  S.standard_input.end_seen = false;
  InputBlock* b = S.standard_input.block;
  if (!b) return true;
  b->end_seen = false;
  off_t unread = b->buffer_end - b->cursor.next;
  if (unread == 0) return true;
  if (lseek(0, -unread, SEEK_CUR) == -1) return false;
  // The data now ends at the cursor, and the next read refills.  The byte
  // before the cursor stays, so the line count goes on as it would.
  b->buffer_end = const_cast<unsigned char*>(b->cursor.next);
  *b->buffer_end = '\0';
  b->cursor.end = b->cursor.next;
  if (input_fast == &b->cursor) input_fast_stop = b->buffer_end;
  return true;
}

bool standard_input_failed() { return S.standard_input.failed; }

void input_reset_for_testing() {
  for (InputBlock* top : {S.input_top, S.wrapup_top})
    for (InputBlock* b = top; b; b = b->prev)
      if (b->kind == BLOCK_FILE && b->close_at_end) fclose(b->stream);
  delete S.input_arena;
  delete S.wrapup_arena;
  delete S.file_names;
  S.~InputStack();
  new (&S) InputStack();
  location_file = "";
  location_line = 0;
  input_fast = &S.no_cursor;
  input_fast_stop = nullptr;
}
