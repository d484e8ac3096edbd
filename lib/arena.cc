#include "arena.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

void default_failure() {
  static const char msg[] = "memory exhausted\n";
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  (void)ignored;
  exit(1);
}

void (*failure_handler)() = default_failure;

}  // namespace

void set_arena_failure_handler(void (*handler)()) {
  failure_handler = handler ? handler : default_failure;
}

void Arena::make_room(size_t n) {
  size_t obj = object_size();
  size_t want = obj + n + obj / 8 + 100;
  if (want < obj || want < n) failure_handler();  // size overflow
  if (want < chunk_size_) want = chunk_size_;
  // A chunk that holds nothing but the open object is grown in place: for
  // a large object the allocator can then move its pages instead of copying
  // them into fresh memory, which would fault in every page again.
  if (chunk_ && base_ == chunk_->data() && !chunk_->pinned) {
    Chunk* c = static_cast<Chunk*>(realloc(chunk_, sizeof(Chunk) + want));
    if (!c) failure_handler();
    c->limit = c->data() + want;
    chunk_ = c;
    base_ = c->data();
    next_ = base_ + obj;
    limit_ = c->limit;
    return;
  }
  Chunk* c = static_cast<Chunk*>(malloc(sizeof(Chunk) + want));
  if (!c) failure_handler();
  c->prev = chunk_;
  c->limit = c->data() + want;
  c->pinned = false;
  if (obj) memcpy(c->data(), base_, obj);
  chunk_ = c;
  base_ = c->data();
  next_ = base_ + obj;
  limit_ = c->limit;
}

void Arena::release_to_older_chunk(char* m) {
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
