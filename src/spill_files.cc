// Diversion spill files: one file per spilled diversion in a private
// temporary directory, a two-slot cache of open streams so that switching
// between two large diversions does not reopen files, and the removal of
// everything at exit.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "diagnostics.h"
#include "output.h"
#include "output_state.h"
#include "standard_streams.h"
#include "tmpfile.h"

namespace {

struct CacheSlot {
  FILE* stream = nullptr;
  int owner = 0;  // 0: empty
};

// The spill files' state.
struct SpillFiles {
  TmpDir* diversion_temp_dir = nullptr;
  CacheSlot cache[2];
  bool second_slot_recent = false;
  char* tmpname_buffer = nullptr;
  size_t tmpname_prefix_len = 0;
};
SpillFiles S;
// Set once for the process: an at-exit handler cannot be taken back, and a
// second one would clean up twice.
bool cleanup_registered = false;

[[noreturn]] void cannot_create() {
  diag_fatal(errno, "cannot create temporary file for diversion");
}

// Text written byte by byte reaches the file only when the stream's buffer
// is flushed; a failure there would silently shorten the diversion, so every
// place that lets go of or rereads a spill stream flushes it and checks.
void flush_spill_stream(FILE* stream) {
  errno = 0;
  if (fflush(stream) != 0 || ferror(stream))
    diag_fatal(errno, "ERROR: cannot flush diversion to temporary file");
}

CacheSlot* cached_slot(int n) {
  if (S.cache[0].owner == n) return &S.cache[0];
  if (S.cache[1].owner == n) return &S.cache[1];
  return nullptr;
}

void diversion_cleanup_at_exit() {
  if (!S.diversion_temp_dir) return;  // a reset removed it already
  bool failed = false;
  if (diversion_set) {
    for (auto& [num, d] : *diversion_set) {
      if (d->size != 0 || !d->stream || d == &div0) continue;
      FILE* stream = d->stream;
      d->stream = nullptr;
      if (CacheSlot* slot = cached_slot(num); slot && slot->stream == stream) {
        slot->stream = nullptr;
        slot->owner = 0;
      }
      if (tmp_stream_close(stream) != 0) {
        diag_report(0, errno, "cannot clean temporary file for diversion");
        failed = true;
      }
    }
  }
  if (tmp_dir_remove_all(S.diversion_temp_dir) != 0) failed = true;
  S.diversion_temp_dir = nullptr;
  if (failed) fail_at_exit();
}

}  // namespace

const char* tq_tmpname(int n) {
  if (n <= 0) internal_error("tq_tmpname: diversion number must be positive");
  if (!S.tmpname_buffer) {
    const char* dir = tmp_dir_path(S.diversion_temp_dir);
    S.tmpname_prefix_len = strlen(dir) + 4;
    S.tmpname_buffer = static_cast<char*>(xmalloc(S.tmpname_prefix_len + 16));
    strcpy(S.tmpname_buffer, dir);
    strcat(S.tmpname_buffer, "/tq-");
  }
  snprintf(S.tmpname_buffer + S.tmpname_prefix_len, 16, "%d", n);
  return S.tmpname_buffer;
}

void spill_diversion(Diversion* d) {
  buffered_total -= d->size;
  char* buffer = d->buffer;
  d->buffer = nullptr;
  d->size = 0;
  if (!S.diversion_temp_dir) {
    S.diversion_temp_dir = tmp_dir_create("tq-", true);
    if (!S.diversion_temp_dir) cannot_create();
    if (!cleanup_registered) atexit(diversion_cleanup_at_exit);
    cleanup_registered = true;
  }
  const char* name = tq_tmpname(d->divnum);
  tmp_dir_add_file(S.diversion_temp_dir, name);
  FILE* stream = tmp_stream_open(name, "w+e");
  if (!stream) {
    int saved = errno;
    tmp_dir_forget_file(S.diversion_temp_dir, name);
    errno = saved;
    cannot_create();
  }
  d->stream = stream;
  if (d->used > 0 &&
      fwrite(buffer, 1, static_cast<size_t>(d->used), stream) != static_cast<size_t>(d->used))
    diag_fatal(errno, "ERROR: cannot flush diversion to temporary file");
  free(buffer);
  d->used = 1;
  if (d == output_diversion) {
    set_output_stream(stream);
    set_output_buffer(nullptr, 0);
    return;
  }
  d->stream = nullptr;
  park_diversion_file(stream, d->divnum, "cannot close temporary file for diversion");
}

FILE* open_diversion_file(int n, bool reread) {
  if (CacheSlot* slot = cached_slot(n)) {
    if (reread) {
      flush_spill_stream(slot->stream);
      if (fseeko(slot->stream, 0, SEEK_SET) != 0) diag_fatal(errno, "cannot seek within diversion");
    }
    S.second_slot_recent = slot == &S.cache[1];
    return slot->stream;
  }
  FILE* stream = tmp_stream_open(tq_tmpname(n), "r+e");
  if (!stream) cannot_create();
  if (!reread && fseeko(stream, 0, SEEK_END) != 0) diag_fatal(errno, "cannot seek within diversion");
  return stream;
}

void park_diversion_file(FILE* stream, int n, const char* message) {
  if (cached_slot(n)) return;
  CacheSlot* slot = S.second_slot_recent ? &S.cache[0] : &S.cache[1];
  // The current diversion may be writing through a cached stream; evicting
  // it would close the current output under its writer.
  if (slot->owner && slot->stream == output_file)
    slot = slot == &S.cache[0] ? &S.cache[1] : &S.cache[0];
  if (slot->owner) {
    flush_spill_stream(slot->stream);
    if (tmp_stream_close(slot->stream) != 0) diag_report(0, errno, "%s", message);
  }
  slot->stream = stream;
  slot->owner = n;
}

bool remove_diversion_file(int n) {
  if (CacheSlot* slot = cached_slot(n)) {
    FILE* stream = slot->stream;
    slot->stream = nullptr;
    slot->owner = 0;
    // On failure the file stays until the directory goes at exit.
    if (tmp_stream_close(stream) != 0) return false;
  }
  return tmp_dir_remove_file(S.diversion_temp_dir, tq_tmpname(n)) == 0;
}

FILE* move_diversion_file(int from, int to) {
  char* old_name = xstrdup(tq_tmpname(from));
  const char* new_name = tq_tmpname(to);
  tmp_dir_add_file(S.diversion_temp_dir, new_name);
  if (CacheSlot* slot = cached_slot(from)) slot->owner = to;
  if (rename(old_name, new_name) != 0) cannot_create();
  tmp_dir_forget_file(S.diversion_temp_dir, old_name);
  free(old_name);
  return open_diversion_file(to, false);
}

void release_stream_cache() {
  if (S.cache[0].owner) remove_diversion_file(S.cache[0].owner);
  if (S.cache[1].owner) remove_diversion_file(S.cache[1].owner);
}

void spill_files_reset_for_testing() {
  // What the end of the process would release: every open spill stream (a
  // diversion's own or parked in the cache, or both), then the files and
  // their directory.
  if (diversion_set) {
    for (auto& [num, d] : *diversion_set) {
      if (!d->stream || d == &div0) continue;
      if (CacheSlot* slot = cached_slot(num); slot && slot->stream == d->stream) slot->owner = 0;
      tmp_stream_close(d->stream);
      d->stream = nullptr;
    }
  }
  for (CacheSlot& slot : S.cache)
    if (slot.owner) tmp_stream_close(slot.stream);
  if (S.diversion_temp_dir) tmp_dir_remove_all(S.diversion_temp_dir);
  free(S.tmpname_buffer);
  S = SpillFiles();
}
