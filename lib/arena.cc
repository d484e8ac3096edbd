#include "arena.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

struct alignas(16) Arena::Chunk {
  Chunk* prev;
  char* limit;
  bool pinned;  // a finished object starts at data(): the chunk must stay
  char* data() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

void default_failure() {
  static const char msg[] = "memory exhausted\n";
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  (void)ignored;
  exit(1);
}

void (*failure_handler)() = default_failure;

char* align16(char* p, char* limit) {
  uintptr_t v = (reinterpret_cast<uintptr_t>(p) + 15) & ~static_cast<uintptr_t>(15);
  char* q = reinterpret_cast<char*>(v);
  return q > limit ? limit : q;
}

}  // namespace

void set_arena_failure_handler(void (*handler)()) {
  failure_handler = handler ? handler : default_failure;
}

void Arena::make_room(size_t n) {
  size_t obj = object_size();
  size_t want = obj + n + obj / 8 + 100;
  if (want < obj || want < n) failure_handler();  // size overflow
  if (want < chunk_size_) want = chunk_size_;
  Chunk* c = static_cast<Chunk*>(malloc(sizeof(Chunk) + want));
  if (!c) failure_handler();
  c->prev = chunk_;
  c->limit = c->data() + want;
  c->pinned = false;
  if (obj) memcpy(c->data(), base_, obj);
  // A chunk that held nothing but the open object is no longer needed.
  if (chunk_ && base_ == chunk_->data() && !chunk_->pinned) {
    c->prev = chunk_->prev;
    free(chunk_);
  }
  chunk_ = c;
  base_ = c->data();
  next_ = base_ + obj;
  limit_ = c->limit;
}

void* Arena::finish() {
  if (!chunk_) make_room(0);
  char* obj = base_;
  if (obj == chunk_->data()) chunk_->pinned = true;
  next_ = align16(next_, limit_);
  base_ = next_;
  return obj;
}

void Arena::release(void* mark) {
  char* m = static_cast<char*>(mark);
  while (chunk_ && !(m >= chunk_->data() && m <= chunk_->limit)) {
    Chunk* prev = chunk_->prev;
    free(chunk_);
    chunk_ = prev;
  }
  if (!chunk_) abort();  // the mark was not in this arena
  if (m == chunk_->data()) chunk_->pinned = false;
  base_ = next_ = m;
  limit_ = chunk_->limit;
}

void Arena::release_all() {
  while (chunk_) {
    Chunk* prev = chunk_->prev;
    free(chunk_);
    chunk_ = prev;
  }
  base_ = next_ = limit_ = nullptr;
}
