// Text arena: a growable region of memory made of chunks, with at most one
// open (growing) object at its top.  Finished objects have stable addresses
// and start on 16-byte boundaries; they are freed only by releasing the arena
// back to a mark, last in first out.  Nothing in the arena is freed one by one,
// so building transient text costs a pointer bump per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class Arena {
 public:
  static constexpr size_t kDefaultChunkSize = 4000;

  explicit Arena(size_t chunk_size = kDefaultChunkSize) : chunk_size_(chunk_size) {}
  ~Arena() { release_all(); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  /// Append n bytes to the open object.  The object may move to a new chunk,
  /// so addresses inside an unfinished object are not stable.
  void grow(const void* p, size_t n) {
    if (static_cast<size_t>(limit_ - next_) < n) make_room(n);
    if (n) memcpy(next_, p, n);
    next_ += n;
  }
  void grow_byte(char c) {
    if (next_ == limit_) make_room(1);
    *next_++ = c;
  }
  void grow_str(const char* s) { grow(s, strlen(s)); }
  /// Make sure n more bytes fit without moving; returns where they go.
  /// Call commit(k) after writing k <= n bytes there.
  char* reserve(size_t n) {
    if (static_cast<size_t>(limit_ - next_) < n) make_room(n);
    return next_;
  }
  void commit(size_t n) { next_ += n; }
  /// Bytes that fit into the current chunk after the open object.
  size_t room() const { return static_cast<size_t>(limit_ - next_); }

  size_t object_size() const { return static_cast<size_t>(next_ - base_); }
  char* object_base() const { return base_; }
  /// Shorten the open object to new_size bytes (new_size <= object_size()).
  void truncate_object(size_t new_size) { next_ = base_ + new_size; }

  /// Close the open object and return its stable address.
  void* finish() {
    if (!chunk_) make_room(0);
    char* obj = base_;
    if (obj == chunk_->data()) chunk_->pinned = true;
    uintptr_t v = (reinterpret_cast<uintptr_t>(next_) + 15) & ~static_cast<uintptr_t>(15);
    char* aligned = reinterpret_cast<char*>(v);
    base_ = next_ = aligned > limit_ ? limit_ : aligned;
    return obj;
  }
  /// Allocate and finish a block of n bytes.  No object may be open.
  void* alloc(size_t n) {
    reserve(n);
    next_ += n;
    return finish();
  }
  /// Release the object at mark (an address returned by finish or alloc) and
  /// everything allocated after it.  A mark that is not in the arena aborts.
  void release(void* mark) {
    // Most marks lie in the current chunk: calls and pushed text come and
    // go in the same place, over and over.
    char* m = static_cast<char*>(mark);
    if (chunk_ && m >= chunk_->data() && m <= limit_) {
      if (m == chunk_->data()) chunk_->pinned = false;
      base_ = next_ = m;
      return;
    }
    release_to_older_chunk(m);
  }
  /// Release everything.
  void release_all();
  /// True when the arena has never allocated or was released entirely.
  bool empty() const { return chunk_ == nullptr; }

 private:
  struct alignas(16) Chunk {
    Chunk* prev;
    char* limit;
    bool pinned;  // a finished object starts at data(): the chunk must stay
    char* data() { return reinterpret_cast<char*>(this + 1); }
  };
  void make_room(size_t n);
  void release_to_older_chunk(char* mark);

  Chunk* chunk_ = nullptr;
  char* base_ = nullptr;   // start of the open object
  char* next_ = nullptr;   // end of the open object
  char* limit_ = nullptr;  // end of the current chunk
  size_t chunk_size_;
};

/// Called when the arena cannot get memory; must not return.  The default
/// writes "memory exhausted" to standard error and exits with status 1;
/// the diagnostics module installs one that uses the program's failure status.
void set_arena_failure_handler(void (*handler)());
