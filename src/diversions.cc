// Numbered diversions: switching the current one, growing in-memory buffers
// under the memory limit (spilling the largest holder of text to a file),
// inserting one diversion into the current output, and the end of the run.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "arena.h"
#include "diagnostics.h"
#include "output.h"
#include "output_state.h"

DiversionSet* diversion_set = new DiversionSet;
int buffered_total = 0;

namespace {

constexpr int kMemoryLimit = 524288;
constexpr int kFirstBufferSize = 512;
constexpr size_t kCopyBlock = 16384;

// The diversions' state, beside the set and the current output
// (output_state.h).
struct Diversions {
  int current_divnum = 0;
  Diversion* free_list = nullptr;
  // Never destroyed: a run that ends by tqexit or a fatal error leaves
  // records holding their buffers, and those must stay reachable to the
  // end, or a leak checker fails an otherwise clean exit.
  Arena& arena = *new Arena;
  // The in-memory diversions other than the current one, as a binary heap
  // whose top holds the most text, the lowest number first among equals:
  // the diversion a spill takes when it outweighs the current one.  Walking
  // the whole set for that choice made every spill cost time in proportion
  // to the number of diversions.  A member's used and state only change
  // while it is out of the heap (it is current, or taken out before it is
  // read or spilled), so the order never goes stale.
  std::vector<Diversion*> spill_heap;
};
Diversions S;

bool heavier(const Diversion* a, const Diversion* b) {
  return a->used != b->used ? a->used > b->used : a->divnum < b->divnum;
}

void heap_place(size_t i, Diversion* d) {
  S.spill_heap[i] = d;
  d->spill_slot = static_cast<int>(i);
}

void sift_up(size_t i) {
  Diversion* d = S.spill_heap[i];
  while (i > 0) {
    size_t parent = (i - 1) / 2;
    if (!heavier(d, S.spill_heap[parent])) break;
    heap_place(i, S.spill_heap[parent]);
    i = parent;
  }
  heap_place(i, d);
}

void sift_down(size_t i) {
  Diversion* d = S.spill_heap[i];
  size_t n = S.spill_heap.size();
  for (;;) {
    size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && heavier(S.spill_heap[child + 1], S.spill_heap[child])) child++;
    if (!heavier(S.spill_heap[child], d)) break;
    heap_place(i, S.spill_heap[child]);
    i = child;
  }
  heap_place(i, d);
}

void heap_add(Diversion* d) {
  S.spill_heap.push_back(d);
  sift_up(S.spill_heap.size() - 1);
}

void heap_remove(Diversion* d) {
  if (d->spill_slot < 0) return;
  size_t i = static_cast<size_t>(d->spill_slot);
  d->spill_slot = -1;
  Diversion* last = S.spill_heap.back();
  S.spill_heap.pop_back();
  if (last == d) return;
  heap_place(i, last);
  sift_up(i);
  sift_down(static_cast<size_t>(last->spill_slot));
}

bool is_fresh(const Diversion* d) {
  return d != &div0 && d->size == 0 && d->used == 0 && !d->stream;
}

Diversion* new_record(int n) {
  Diversion* d = S.free_list;
  if (d) {
    S.free_list = d->next_free;
  } else {
    d = static_cast<Diversion*>(S.arena.alloc(sizeof(Diversion)));
  }
  d = new (d) Diversion{};
  d->divnum = n;
  return d;
}

// Takes d out of the set; its record is reused by the next new diversion.
void discard_record(Diversion* d) {
  heap_remove(d);
  diversion_set->erase(d->divnum);
  d->used = 0;
  d->size = 0;
  d->buffer = nullptr;
  d->stream = nullptr;
  d->next_free = S.free_list;
  S.free_list = d;
}

// Copies a stream from its current position to the end.
void copy_stream(FILE* stream) {
  static char block[kCopyBlock];
  for (;;) {
    size_t n = fread(block, 1, sizeof block, stream);
    if (n > 0) output_text(block, n);
    if (n < sizeof block) {
      if (ferror(stream)) diag_fatal(errno, "error reading inserted file");
      return;
    }
  }
}

// Copies d into the current output and discards it.  d leaves the set before
// anything is copied: the copy may grow the current diversion, and the
// diversion being read must not be the one chosen to make room (its buffer
// would be freed under the copy).
void insert_diversion_helper(Diversion* d) {
  heap_remove(d);
  diversion_set->erase(d->divnum);
  bool in_memory = d->size > 0;
  bool moved = false;
  Diversion* cur = output_diversion;
  if (cur) {
    bool fresh = is_fresh(cur);
    if (in_memory && fresh) {
      cur->buffer = d->buffer;
      cur->size = d->size;
      set_output_buffer(d->buffer + d->used, d->size - d->used);
      d->buffer = nullptr;
    } else if (in_memory) {
      buffered_total -= d->size;
      output_text(d->buffer, static_cast<size_t>(d->used));
    } else if (!fresh) {
      if (!d->stream) d->stream = open_diversion_file(d->divnum, true);
      copy_stream(d->stream);
    } else {
      cur->stream = move_diversion_file(d->divnum, cur->divnum);
      cur->used = 1;
      set_output_stream(cur->stream);
      moved = true;
    }
    output_needs_file_name();
  }
  if (in_memory || moved) {
    if (!cur) buffered_total -= d->size;
    free(d->buffer);
  } else {
    if (d->stream) {
      park_diversion_file(d->stream, d->divnum,
                          "cannot clean temporary file for diversion");
      d->stream = nullptr;
    }
    if (!remove_diversion_file(d->divnum))
      diag_report(0, errno, "cannot clean temporary file for diversion");
  }
  discard_record(d);
}

Diversion* find_diversion(int n) {
  auto it = diversion_set->find(n);
  return it == diversion_set->end() ? nullptr : it->second;
}

}  // namespace

void init_diversions() {
  if (!diversion_set) diversion_set = new DiversionSet;
  S.spill_heap.clear();
  buffered_total = 0;
  S.current_divnum = 0;
}

void make_diversion(int n) {
  if (n == S.current_divnum) return;
  if (Diversion* cur = output_diversion) {
    if (cur->size > 0) {
      cur->used = cur->size - output_room;
      heap_add(cur);
    } else if (is_fresh(cur)) {
      discard_record(cur);  // never written to: nothing to keep
    } else if (cur == &div0) {
      detach_standard_output();
    } else if (cur->stream) {
      FILE* stream = cur->stream;
      cur->stream = nullptr;
      park_diversion_file(stream, cur->divnum,
                          "cannot close temporary file for diversion");
    }
    set_output_diversion(nullptr);
    set_output_stream(nullptr);
    set_output_buffer(nullptr, 0);
  }
  S.current_divnum = n;
  if (n < 0) return;
  Diversion* d;
  if (n == 0) {
    d = &div0;
  } else {
    d = find_diversion(n);
    if (!d) {
      d = new_record(n);
      diversion_set->emplace(n, d);
    }
  }
  set_output_diversion(d);
  heap_remove(d);
  if (d == &div0) {
    attach_standard_output();
  } else if (d->size > 0) {
    set_output_buffer(d->buffer + d->used, d->size - d->used);
  } else {
    if (d->used && !d->stream) d->stream = open_diversion_file(n, false);
    set_output_stream(d->stream);
  }
  output_needs_file_name();
}

int current_diversion() { return S.current_divnum; }

Diversion* spill_candidate(int len) {
  Diversion* cur = output_diversion;
  int64_t weight = static_cast<int64_t>(cur->size - output_room) + len;
  if (!S.spill_heap.empty() && S.spill_heap.front()->used > weight) return S.spill_heap.front();
  return cur;
}

void grow_output_buffer(int len) {
  Diversion* cur = output_diversion;
  cur->used = cur->size - output_room;
  int64_t wanted = static_cast<int64_t>(cur->used) + len;
  int64_t new_size = cur->size;
  while (new_size < wanted) new_size = new_size == 0 ? kFirstBufferSize : new_size * 2;
  if (buffered_total - cur->size + new_size > kMemoryLimit) {
    Diversion* victim = spill_candidate(len);
    heap_remove(victim);
    spill_diversion(victim);
    if (victim == cur) return;
  }
  if (new_size > INT32_MAX) memory_exhausted();
  cur->buffer = static_cast<char*>(xrealloc(cur->buffer, static_cast<size_t>(new_size)));
  buffered_total += static_cast<int>(new_size) - cur->size;
  cur->size = static_cast<int>(new_size);
  set_output_buffer(cur->buffer + cur->used, cur->size - cur->used);
}

void undivert_number(int n) {
  if (n <= 0 || n == S.current_divnum) return;
  if (Diversion* d = find_diversion(n)) insert_diversion_helper(d);
}

void undivert_others() {
  auto it = diversion_set->begin();
  while (it != diversion_set->end()) {
    auto next = std::next(it);
    if (it->first != S.current_divnum) insert_diversion_helper(it->second);
    it = next;
  }
}

void copy_file_to_output(FILE* stream) {
  if (!output_diversion) return;
  copy_stream(stream);
}

void finish_output() {
  release_stream_cache();
  DiversionSet* set = diversion_set;
  diversion_set = nullptr;
  delete set;
  S.spill_heap.clear();
  S.free_list = nullptr;
  S.arena.release_all();
}

void dump_diversions(FILE* frozen) {
  int saved = S.current_divnum;
  make_diversion(0);
  detach_standard_output();
  set_output_stream(frozen);
  int last = 0;
  auto it = diversion_set->begin();
  while (it != diversion_set->end()) {
    auto next = std::next(it);
    Diversion* d = it->second;
    if (d->size > 0) {
      xfprintf(frozen, "D%d,%d\n", d->divnum, d->used);
    } else {
      d->stream = open_diversion_file(d->divnum, true);
      struct stat st;
      if (fstat(fileno(d->stream), &st) != 0) diag_fatal(errno, "cannot stat diversion");
      if (st.st_size < 0) diag_fatal(0, "diversion too large");
      xfprintf(frozen, "D%d,%lu\n", d->divnum, static_cast<unsigned long>(st.st_size));
    }
    last = d->divnum;
    insert_diversion_helper(d);
    xfprintf(frozen, "\n");
    it = next;
  }
  if (saved != last) xfprintf(frozen, "D%d,0\n\n", saved);
  set_output_stream(nullptr);
  attach_standard_output();
}

void diversions_reset_for_testing() {
  if (diversion_set) {
    for (auto& [num, d] : *diversion_set)
      if (d != &div0) free(d->buffer);
    delete diversion_set;
    diversion_set = nullptr;  // init_diversions makes the next one
  }
  S.spill_heap = std::vector<Diversion*>();
  S.free_list = nullptr;
  S.arena.release_all();
  S.current_divnum = 0;
  buffered_total = 0;
}
