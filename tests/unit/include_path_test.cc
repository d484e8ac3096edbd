// The include path: search order, directory forms, skipped directories and
// the error reported for a name found nowhere.
#include "include_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "settings.h"
#include "tracing.h"

namespace {

class IncludePathTest : public testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/incpath-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    old_cwd_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    for (const char* d : {"sub", "lib", "lib/sub", "lib2", "here.tq", "onlydir"}) mkdir(d, 0755);
    write("lib/sub/f.tq", "lib-sub");
    write("lib/here.tq", "lib-here");
    write("lib2/g.tq", "lib2-g");
    write("g.tq", "cwd-g");
    clear_include_path();
  }
  void TearDown() override {
    clear_include_path();
    settings.traditional = false;
    unsetenv("TQPATH");
    ASSERT_EQ(chdir(old_cwd_), 0);
    free(old_cwd_);
    std::string cmd = "rm -rf " + root_;
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  static void write(const char* path, const char* text) { std::ofstream(path) << text; }

  // The content of the file found and the name it was found under, or the
  // error text.
  static std::string find(const std::string& name) {
    char* found = nullptr;
    FILE* f = search_include_path(name.c_str(), &found);
    if (!f) return std::string("error: ") + strerror(errno);
    char buf[64];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    std::string result = std::string(buf, n) + " @ " + found;
    free(found);
    return result;
  }

  std::string root_;
  char* old_cwd_ = nullptr;
};

TEST_F(IncludePathTest, SearchOrderAndNames) {
  append_include_dir("lib/");
  setenv("TQPATH", "/nonexistent::lib2", 1);
  read_include_env();
  std::string relative_root = root_.substr(1);
  append_include_dir("/");
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"sub/f.tq", "lib-sub @ lib/sub/f.tq"},  // trailing slash not doubled
      {"g.tq", "cwd-g @ g.tq"},                // the name itself comes first
      {"here.tq", "lib-here @ lib/here.tq"},   // a directory is skipped
      {relative_root + "/lib2/g.tq", "lib2-g @ " + root_ + "/lib2/g.tq"},  // "/" stays one slash
      {"missing.tq", "error: No such file or directory"},
      {"onlydir", "error: Is a directory"},  // why the name itself failed
      {"/nonexistent/g.tq", "error: No such file or directory"},
      {"", "error: No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(find(c.name), c.expected) << c.name;
}

TEST_F(IncludePathTest, TraditionalModeHasNoPath) {
  append_include_dir("lib");  // before -G: kept, but never searched
  settings.traditional = true;
  append_include_dir("lib2");
  setenv("TQPATH", "lib2", 1);
  read_include_env();
  EXPECT_EQ(find("sub/f.tq"), "error: No such file or directory");
  settings.traditional = false;
  EXPECT_EQ(find("sub/f.tq"), "lib-sub @ lib/sub/f.tq");
}

TEST_F(IncludePathTest, PathDebugLineNamesBothNames) {
  append_include_dir("lib");
  FILE* debug = fopen("debug.out", "w");
  set_debug_stream(debug);
  int saved_flags = debug_flags;
  debug_flags = DEBUG_PATH;
  find("sub/f.tq");
  find("g.tq");  // found under its own name: no line
  debug_flags = saved_flags;
  fflush(debug);
  std::ifstream in("debug.out");
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  set_debug_stream(stderr);  // closes the file
  EXPECT_EQ(got, "tqdebug: path search for `sub/f.tq' found `lib/sub/f.tq'\n");
}

}  // namespace
