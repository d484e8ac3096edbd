#include "arena.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

TEST(Arena, FinishedObjectsAreStableAndAligned) {
  Arena a;
  std::vector<std::pair<char*, std::string>> objects;
  for (int i = 0; i < 2000; i++) {
    std::string s(i % 37, static_cast<char>('a' + i % 26));
    a.grow(s.data(), s.size());
    a.grow_byte('\0');
    char* p = static_cast<char*>(a.finish());
    EXPECT_TRUE(aligned16(p));
    objects.emplace_back(p, s);
  }
  for (auto& [p, s] : objects) EXPECT_EQ(std::string(p), s);
}

// An open object that outgrows its chunk keeps its bytes, whether it had
// the chunk to itself (grown in place where it can be) or follows finished
// objects, which must stay where they are.
TEST(Arena, OpenObjectKeepsItsBytesWhenItOutgrowsItsChunk) {
  for (bool after_finished : {false, true}) {
    SCOPED_TRACE(after_finished ? "after a finished object" : "alone in its chunk");
    Arena a(64);
    char* finished = nullptr;
    if (after_finished) {
      a.grow_str("kept");
      a.grow_byte('\0');
      finished = static_cast<char*>(a.finish());
    }
    a.grow_str("hello");
    std::string expected = "hello";
    for (int i = 0; i < 200; i++) {  // many growths, up to about a megabyte
      std::string piece(i * 50, static_cast<char>('a' + i % 26));
      a.grow(piece.data(), piece.size());
      expected += piece;
    }
    ASSERT_EQ(a.object_size(), expected.size());
    EXPECT_EQ(std::string(a.object_base(), a.object_size()), expected);
    void* obj = a.finish();
    EXPECT_TRUE(aligned16(obj));
    if (finished) {
      EXPECT_STREQ(finished, "kept");
    }
    a.release(obj);
    a.grow_str("z");
    EXPECT_EQ(a.finish(), obj);
  }
}

TEST(Arena, ReleaseToMarkFreesItAndEverythingAfter) {
  Arena a(100);
  char* keep = static_cast<char*>(a.alloc(10));
  memset(keep, 'k', 10);
  void* mark = a.alloc(8);
  for (int i = 0; i < 100; i++) a.alloc(50);  // spans many chunks
  a.release(mark);
  // The next allocation reuses the released place.
  EXPECT_EQ(a.alloc(8), mark);
  EXPECT_EQ(std::string(keep, 10), std::string(10, 'k'));
}

TEST(Arena, ReleaseKeepsAMarkAtAChunkStartAlive) {
  Arena a(64);
  a.grow_str("abc");
  void* first = a.finish();  // the first object of its chunk
  for (int i = 0; i < 10; i++) {
    a.grow(std::string(200, 'y').data(), 200);  // forces a move of the open object
    a.finish();
  }
  a.release(first);
  a.grow_str("z");
  EXPECT_EQ(a.finish(), first);
}

TEST(Arena, TruncateAndReserve) {
  Arena a;
  a.grow_str("abcdef");
  a.truncate_object(3);
  char* p = a.reserve(3);
  memcpy(p, "xyz", 3);
  a.commit(3);
  EXPECT_EQ(std::string(a.object_base(), a.object_size()), "abcxyz");
}

TEST(ArenaDeathTest, ReleaseToForeignMarkAborts) {
  Arena a;
  a.alloc(16);
  int outside = 0;
  EXPECT_DEATH(a.release(&outside), "");
}

}  // namespace
