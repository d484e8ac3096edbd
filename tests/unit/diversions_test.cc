// Diversions against a model that is obviously right: one byte string per
// diversion number.  Long random runs use sizes that force spills to files,
// evictions from the stream cache and file moves; every run must give the
// same bytes on standard output as the model.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "output.h"
#include "test_files.h"
#include "output_state.h"
#include "stdout_capture.h"

namespace {

constexpr int kLimit = 524288;

std::string pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::minstd_rand rng(seed);
  for (char& c : s) c = static_cast<char>(rng());  // any byte, NUL included
  return s;
}

// The reference: what each diversion holds and what reached standard output.
struct Model {
  std::map<int, std::string> div;
  std::string out;
  int cur = 0;

  std::string* target() { return cur < 0 ? nullptr : cur == 0 ? &out : &div[cur]; }
  void divert(int n) { cur = n; }
  void text(const std::string& s) {
    if (std::string* t = target()) *t += s;
  }
  void undivert(int n) {
    if (n <= 0 || n == cur) return;
    auto it = div.find(n);
    if (it == div.end()) return;
    std::string s = std::move(it->second);
    div.erase(it);
    text(s);
  }
  void undivert_all() {
    std::vector<int> nums;
    for (auto& [n, s] : div) nums.push_back(n);
    for (int n : nums) undivert(n);
  }
};

// The accounting must match the buffers actually held.
int buffered_sum() {
  int sum = 0;
  for (auto& [n, d] : *diversion_set) sum += d->size;
  return sum;
}

// The choice a spill makes, by a walk over every diversion in number order:
// the candidate starts as the current diversion weighed with its text plus
// the bytes it is about to receive, and a diversion holding strictly more
// text than the candidate's weight takes its place.
Diversion* scanned_victim(int len) {
  Diversion* cur = output_diversion;
  Diversion* victim = cur;
  int64_t weight = static_cast<int64_t>(cur->size - output_room) + len;
  for (auto& [n, d] : *diversion_set) {
    if (d != cur && d->used > weight) {
      victim = d;
      weight = d->used;
    }
  }
  return victim;
}

// Only a diversion other than standard output and without a stream grows a
// buffer and so ever spills.
bool can_spill() { return output_diversion && output_diversion != &div0 && !output_file; }

std::string spill_dir() {
  std::string name = tq_tmpname(1);
  return name.substr(0, name.rfind('/'));
}

void write_text(const std::string& s, bool per_byte) {
  if (per_byte) {
    for (char c : s) emit_text(nullptr, &c, 1, 0);
  } else {
    emit_text(nullptr, s.data(), s.size(), 0);
  }
}

TEST(DiversionsTest, RandomRunsMatchTheModel) {
  for (unsigned seed = 1; seed <= 12; seed++) {
    std::mt19937 rng(seed);
    Model model;
    init_output();
    bool accounting_ok = true;
    int wrong_victims = 0;
    StdoutCapture capture;
    for (int step = 0; step < 400; step++) {
      int op = static_cast<int>(rng() % 100);
      if (op < 25) {
        int n = static_cast<int>(rng() % 8) - 1;  // -1 .. 6
        make_diversion(n);
        model.divert(n);
      } else if (op < 70) {
        // Mostly small pieces, sometimes large ones that overflow memory.
        size_t len = rng() % 10 == 0 ? rng() % 300000 : rng() % 2000;
        if (rng() % 4 == 0) len = rng() % 9;
        std::string s = pattern(len, rng());
        write_text(s, len <= 8 || rng() % 8 == 0);
        model.text(s);
      } else if (op < 85) {
        int n = static_cast<int>(rng() % 8) - 1;
        undivert_number(n);
        model.undivert(n);
      } else if (op < 90) {
        undivert_others();
        model.undivert_all();
      } else {
        // A fresh diversion receives another one whole: buffer or file moves.
        int fresh = 7 + static_cast<int>(rng() % 3);
        int n = 1 + static_cast<int>(rng() % 6);
        make_diversion(fresh);
        model.divert(fresh);
        undivert_number(n);
        model.undivert(n);
      }
      if (buffered_total != buffered_sum()) accounting_ok = false;
      if (can_spill()) {
        for (int len : {1, 1 + static_cast<int>(rng() % 4000)})
          if (spill_candidate(len) != scanned_victim(len)) wrong_victims++;
      }
    }
    make_diversion(0);
    model.divert(0);
    undivert_others();
    model.undivert_all();
    finish_output();
    std::string got = capture.finish();
    ASSERT_TRUE(accounting_ok) << "seed " << seed;
    ASSERT_EQ(wrong_victims, 0) << "seed " << seed;
    ASSERT_EQ(got.size(), model.out.size()) << "seed " << seed;
    ASSERT_TRUE(got == model.out) << "seed " << seed;
  }
  // Everything was undiverted, so no spill file may be left behind.
  EXPECT_EQ(names_in(spill_dir()).size(), 0u);
}

TEST(DiversionsTest, LargestHolderIsSpilledFirst) {
  init_output();
  StdoutCapture capture;
  make_diversion(1);
  std::string one = pattern(300000, 1);
  output_text(one.data(), one.size());
  make_diversion(2);
  Diversion* d1 = diversion_set->at(1);
  EXPECT_EQ(d1->size, kLimit);
  EXPECT_EQ(buffered_total, kLimit);
  // The first byte of 2 needs 512 bytes: diversion 1 outweighs it and goes.
  output_char('x');
  Diversion* d2 = diversion_set->at(2);
  EXPECT_EQ(d1->size, 0);
  EXPECT_EQ(d1->used, 1);
  EXPECT_EQ(d2->size, 512);
  EXPECT_EQ(buffered_total, 512);

  // A fresh diversion takes over an in-memory buffer without a copy.
  make_diversion(3);
  undivert_number(2);
  EXPECT_EQ(buffered_total, 512);
  EXPECT_EQ(diversion_set->count(2), 0u);

  make_diversion(0);
  undivert_others();
  finish_output();
  EXPECT_TRUE(capture.finish() == one + "x");
}

// Ties and the strict comparison with the current diversion's weight, which
// random sizes rarely produce.  Each case writes (diversion, bytes) in order;
// the last diversion written stays current.  0 expects the current one.
TEST(DiversionsTest, SpillChoiceAmongEqualsAndAgainstTheCurrent) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> writes;
    int len;
    int expected;
  } cases[] = {
      {"lowest number among equals", {{3, 30}, {1, 10}, {2, 30}, {4, 5}}, 1, 2},
      {"equal to the weight keeps the current", {{1, 10}, {2, 30}, {4, 29}}, 1, 0},
      {"one byte above the weight", {{2, 30}, {4, 28}}, 1, 2},
      {"pending bytes count in the weight", {{2, 30}, {4, 5}}, 25, 0},
      {"text added after switching back", {{1, 50}, {2, 40}, {3, 45}, {2, 20}, {5, 1}}, 1, 2},
      {"the current one is no rival of itself", {{1, 10}, {2, 100}}, 1, 0},
      {"a fresh current diversion", {{1, 10}, {2, 12}, {6, 0}}, 1, 2},
  };
  for (const auto& c : cases) {
    init_output();
    for (auto [n, bytes] : c.writes) {
      make_diversion(n);
      std::string text(static_cast<size_t>(bytes), 'a');
      output_text(text.data(), text.size());
    }
    Diversion* want = c.expected ? diversion_set->at(c.expected) : output_diversion;
    EXPECT_EQ(spill_candidate(c.len), want) << c.name;
    EXPECT_EQ(scanned_victim(c.len), want) << c.name;
    make_diversion(-1);
    undivert_others();
    finish_output();
  }
}

TEST(DiversionsTest, DiversionOutgrowingMemoryAloneMovesToItsFile) {
  init_output();
  StdoutCapture capture;
  make_diversion(4);
  std::string text = pattern(kLimit + 1000, 2);
  for (size_t i = 0; i < text.size(); i += 100) output_text(text.data() + i, std::min<size_t>(100, text.size() - i));
  Diversion* d = diversion_set->at(4);
  bool in_file = d->size == 0 && d->used == 1 && output_file != nullptr;
  bool file_exists = access(tq_tmpname(4), F_OK) == 0;
  make_diversion(0);
  undivert_others();
  finish_output();
  std::string got = capture.finish();
  EXPECT_TRUE(in_file);
  EXPECT_TRUE(file_exists);
  EXPECT_EQ(buffered_total, 0);
  EXPECT_TRUE(got == text);
}

// The current diversion can write through a stream that also sits in the
// stream cache; parking another stream must not evict and close it.
TEST(DiversionsTest, ParkingNeverClosesTheCurrentOutput) {
  init_output();
  StdoutCapture capture;
  std::string a = pattern(600000, 3), b = pattern(600000, 4), c = pattern(600000, 5);
  make_diversion(3);  // 3 goes to a file, is parked, then evicted and closed
  output_text(c.data(), c.size());
  make_diversion(0);
  make_diversion(2);
  output_text(a.data(), a.size());
  make_diversion(0);
  make_diversion(2);  // found in the cache
  make_diversion(0);
  make_diversion(1);
  output_text(b.data(), b.size());
  make_diversion(0);
  make_diversion(2);  // current output is the cached stream of 2
  undivert_number(1);
  undivert_number(3);  // reopened by name, then parked
  output_text("tail", 4);
  make_diversion(0);
  undivert_others();
  finish_output();
  EXPECT_TRUE(capture.finish() == a + b + c + "tail");
}

TEST(DiversionsTest, DiscardedOutputDestroysUndivertedText) {
  init_output();
  StdoutCapture capture;
  make_diversion(2);
  output_text("two", 3);
  make_diversion(-1);
  emit_text(nullptr, "gone", 4, 1);
  undivert_number(2);
  make_diversion(5);  // left fresh: it disappears on the next switch
  make_diversion(0);
  bool five_gone = diversion_set->count(5) == 0;
  bool two_gone = diversion_set->count(2) == 0;
  undivert_others();
  finish_output();
  EXPECT_EQ(capture.finish(), "");
  EXPECT_TRUE(five_gone);
  EXPECT_TRUE(two_gone);
}

// The frozen-file writer gets every diversion as a D directive, a spilled
// one sized from its file, then one that restores the current diversion.
TEST(DiversionsTest, DumpWritesDirectivesInOrder) {
  const struct {
    int current;
    bool write_to_current;
    const char* tail;
  } cases[] = {
      {3, false, "D3,0\n\n"},  // fresh: dropped, but still restored
      {2, true, ""},            // the last one written is already current
      {0, false, "D0,0\n\n"},
  };
  for (const auto& c : cases) {
    init_output();
    std::string big = pattern(600000, 8);
    make_diversion(2);
    output_text(big.data(), big.size());
    make_diversion(1);
    output_text("one", 3);
    make_diversion(c.current);
    if (c.write_to_current) output_text("+", 1);
    FILE* frozen = tmpfile();
    dump_diversions(frozen);
    bool emptied = diversion_set->empty();
    rewind(frozen);
    std::string got;
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, frozen)) > 0) got.append(block, n);
    fclose(frozen);
    finish_output();
    std::string two = c.write_to_current ? big + "+" : big;
    std::string expected = "D1,3\none\nD2," + std::to_string(two.size()) + "\n" + two + "\n" + c.tail;
    EXPECT_TRUE(emptied) << c.current;
    EXPECT_EQ(got.size(), expected.size()) << c.current;
    EXPECT_TRUE(got == expected) << c.current;
  }
}

void write_past_file_size_limit() {
  signal(SIGXFSZ, SIG_IGN);
  init_output();
  make_diversion(1);
  std::string big = pattern(600000, 6);
  output_text(big.data(), big.size());
  struct rlimit lim = {700000, 700000};
  setrlimit(RLIMIT_FSIZE, &lim);
  for (int i = 0; i < 300000; i++) output_char('y');
  make_diversion(0);
  undivert_others();
  exit(0);
}

// Text written byte by byte to a spill file fails only when the stream is
// flushed; that must end the run instead of shortening the diversion.
TEST(DiversionsDeathTest, LostSpillWriteIsFatal) {
  EXPECT_EXIT(write_past_file_size_limit(), testing::ExitedWithCode(1),
              "ERROR: cannot flush diversion to temporary file: File too large");
}

// Tests that run the program several times in one process reset it between
// runs: the reset removes the spill directory, and the exit handler
// registered with it must then find nothing left to do.
TEST(DiversionsDeathTest, ResetRemovesTheSpillDirectory) {
  EXPECT_EXIT(
      {
        init_output();
        make_diversion(1);
        std::string big = pattern(600000, 8);
        output_text(big.data(), big.size());
        make_diversion(0);
        std::string dir = spill_dir();
        if (names_in(dir).size() != 1) _exit(3);
        diversions_reset_for_testing();
        output_reset_for_testing();
        spill_files_reset_for_testing();
        exit(access(dir.c_str(), F_OK) == 0 ? 4 : 0);
      },
      testing::ExitedWithCode(0), "^$");
}

// When the temporary directory cannot be removed at exit, the run fails, but
// what was already written to standard output still arrives.
TEST(DiversionsDeathTest, FailedCleanUpKeepsStandardOutput) {
  char dir_templ[] = "/tmp/divtest-XXXXXX";
  ASSERT_NE(mkdtemp(dir_templ), nullptr);
  std::string out_path = std::string(dir_templ) + "/out";
  EXPECT_EXIT(
      {
        FILE* f = freopen(out_path.c_str(), "w", stdout);
        if (!f) _exit(9);
        setenv("TMPDIR", dir_templ, 1);
        init_output();
        make_diversion(1);
        std::string big = pattern(600000, 7);
        output_text(big.data(), big.size());
        make_diversion(0);
        output_text("kept\n", 5);
        std::ofstream(spill_dir() + "/intruder") << "x";
        exit(0);
      },
      testing::ExitedWithCode(1), "cannot remove temporary directory");
  std::ifstream in(out_path);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "kept\n");
  std::string cmd = "rm -rf " + std::string(dir_templ);
  EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
