#include "symbol_storage.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "diagnostics.h"
#include "short_bytes.h"
#include "symbol.h"

// Records and name copies are small, numerous and freed in no useful order,
// so they come from blocks carved here rather than one library allocation
// each: loading a large state is then a pointer bump per record instead of a
// malloc.  Freed records and names go to free lists and are reused.  Texts
// loaded from a frozen state come from the same blocks and are never reused:
// a text replaced later leaves its bytes unused, at most the size of the
// state.
//
// Blocks grow from 64 KiB to 2 MiB.  Memory touched for the first time is
// the largest cost of loading a large state, and far less of it per byte in
// huge pages, so the big blocks are aligned for, and offered as, huge pages.
//
// The current block serves two kinds of storage from its two ends: records
// and names from the bottom, in multiples of 8 bytes, and pooled texts from
// the top, byte to byte; so only one block at a time is partly used.

namespace {

constexpr size_t kFirstCarveBlock = size_t{1} << 16;
constexpr size_t kLargestCarveBlock = size_t{1} << 21;

static_assert(kPooledTextLimit < kFirstCarveBlock / 4, "a block's unusable tail stays small");
static_assert(sizeof(Symbol) % alignof(Symbol) == 0 && alignof(Symbol) <= 16);

// Name copies in slots of multiples of kNameGrain bytes (the NUL included);
// longer names are left to the library.
constexpr size_t kNameGrain = 8;
constexpr size_t kNameClasses = 16;

// A freed record or name slot is reused through its first bytes.
struct FreeSlot {
  FreeSlot* next;
};

struct Storage {
  size_t block_size = kFirstCarveBlock;
  void* blocks = nullptr;  // chained through their first word
  char* low = nullptr;     // the free space of the current block
  size_t left = 0;
  FreeSlot* free_records = nullptr;
  FreeSlot* free_names[kNameClasses] = {};
};
Storage storage;

[[gnu::noinline]] void new_current_block() {
  void* mem = nullptr;
  if (posix_memalign(&mem, storage.block_size, storage.block_size) != 0) memory_exhausted();
#ifdef MADV_HUGEPAGE
  if (storage.block_size == kLargestCarveBlock) madvise(mem, storage.block_size, MADV_HUGEPAGE);
#endif
  void** block = static_cast<void**>(mem);
  *block = storage.blocks;
  storage.blocks = block;
  storage.low = static_cast<char*>(mem) + 16;
  storage.left = storage.block_size - 16;
  if (storage.block_size < kLargestCarveBlock) storage.block_size *= 2;
}

// n is far below the block size: at most kPooledTextLimit, except for the
// bucket array, which is carved from a fresh block.
inline void* carve(size_t n) {
  if (n > storage.left) new_current_block();
  void* p = storage.low;
  storage.low += n;
  storage.left -= n;
  return p;
}

inline size_t name_class(int len) {
  return (static_cast<size_t>(len) + kNameGrain) / kNameGrain - 1;
}

inline void* pop_free(FreeSlot** list) {
  FreeSlot* slot = *list;
  *list = slot->next;
  return slot;
}

inline void push_free(FreeSlot** list, void* mem) {
  FreeSlot* slot = static_cast<FreeSlot*>(mem);
  slot->next = *list;
  *list = slot;
}

}  // namespace

void* storage_record() {
  if (storage.free_records) return pop_free(&storage.free_records);
  return carve(sizeof(Symbol));
}

void storage_free_record(Symbol* sym) { push_free(&storage.free_records, sym); }

char* storage_copy_name(const char* name, int len) {
  size_t cls = name_class(len);
  if (cls >= kNameClasses) return xmemdup0(name, static_cast<size_t>(len));
  char* copy = static_cast<char*>(storage.free_names[cls] ? pop_free(&storage.free_names[cls])
                                                          : carve((cls + 1) * kNameGrain));
  memcpy(copy, name, static_cast<size_t>(len));
  copy[len] = '\0';
  return copy;
}

void storage_free_name(char* name, int len) {
  size_t cls = name_class(len);
  if (cls >= kNameClasses) {
    free(name);
    return;
  }
  push_free(&storage.free_names[cls], name);
}

void* storage_record_with_name(const char* name, int len, char** copy) {
  size_t cls = name_class(len);
  if (cls >= kNameClasses || storage.free_records || storage.free_names[cls]) {
    *copy = storage_copy_name(name, len);
    return storage_record();
  }
  char* mem = static_cast<char*>(carve(sizeof(Symbol) + (cls + 1) * kNameGrain));
  *copy = mem + sizeof(Symbol);
  if (len <= 16) copy_short(*copy, name, static_cast<size_t>(len));
  else memcpy(*copy, name, static_cast<size_t>(len));
  (*copy)[len] = '\0';
  return mem;
}

char* storage_text(size_t n) {
  if (n > storage.left) new_current_block();
  storage.left -= n;
  return storage.low + storage.left;
}

void* storage_expect_bytes(size_t bytes, size_t array_bytes) {
  if (bytes < kLargestCarveBlock) return nullptr;
  storage.block_size = kLargestCarveBlock;
  if (storage.blocks || array_bytes > kLargestCarveBlock / 2) return nullptr;
  new_current_block();
  void* array = carve((array_bytes + 15) & ~size_t{15});
  memset(array, 0, array_bytes);
  return array;
}

void storage_reset_for_testing() {
  while (void* block = storage.blocks) {
    storage.blocks = *static_cast<void**>(block);
    free(block);
  }
  storage = Storage();
}
