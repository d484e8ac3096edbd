// Files replaced whole.  A replacement installs the fatal-signal clean-up,
// so each one runs in a child process, which reports what it saw through a
// pipe; the parent checks the files left behind.
#include "replace_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// COMMIT and ABANDON finish the replacement explicitly; EXIT and SIGNAL leave it pending when the
// process ends.
enum Ending { COMMIT, ABANDON, EXIT, SIGNAL };

// What the child saw between begin and its ending.
struct Observed {
  int fd = -1;
  bool in_place = false;
  int temps_beside = 0;   // "NAME.XXXXXX~" beside the real file while pending
  bool finished = false;  // the write, the close and any commit succeeded
  int status = 0;         // the child's wait status
};

void write_file(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

int temps_beside(const std::string& real) {
  // The real path must contain a slash. For /x/d/f the prefix is "f.", and a match is 2 + 7 = 9
  // characters long: the prefix, six more and a final ~.
  size_t slash = real.rfind('/');
  std::string prefix = real.substr(slash + 1) + ".";
  int n = 0;
  for (const std::string& name : names_in(real.substr(0, slash)))
    if (name.size() == prefix.size() + 7 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.back() == '~')
      n++;
  return n;
}

// Replaces path with "new\n" in a child, which ends as asked.
Observed replace_in_child(const std::string& path, const std::string& real, Ending ending) {
  int fds[2];
  if (pipe(fds) != 0) return Observed{};
  // Empties the stdio buffers before the fork; otherwise a child that ends through exit() would
  // write its copy of them a second time.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Observed seen;
    ReplaceStart start = replace_file_begin(path.c_str());
    seen.fd = start.fd;
    seen.in_place = start.in_place;
    seen.temps_beside = temps_beside(real);
    if (start.fd >= 0) {
      seen.finished = write(start.fd, "new\n", 4) == 4;
      if (ending == SIGNAL) {
        // The report goes out before the signal, because nothing after a fatal raise runs. The
        // descriptor is still open at that point.
        if (write(fds[1], &seen, sizeof seen) < 0) _exit(2);
        raise(SIGTERM);
      }
      // The call stands first so that it runs even after a failed write; the commit below does the
      // same.
      seen.finished = close(start.fd) == 0 && seen.finished;
      if (ending == COMMIT) seen.finished = replace_file_commit() && seen.finished;
      if (ending == ABANDON) replace_file_abandon();
    }
    if (write(fds[1], &seen, sizeof seen) < 0) _exit(2);
    if (ending == EXIT) exit(0);  // the at-exit clean-up runs
    // Skips the at-exit handlers, so COMMIT and ABANDON have to leave no temporary file by their
    // own work.
    _exit(0);
  }
  // With the parent's write end closed, a child that dies silently gives end of file below instead
  // of a read that blocks forever.
  close(fds[1]);
  Observed seen;
  if (read(fds[0], &seen, sizeof seen) != sizeof seen) seen = Observed{};
  close(fds[0]);
  // Must follow the read, which overwrites the whole struct, status included, with the child's
  // copy.
  waitpid(pid, &seen.status, 0);
  return seen;
}

class ReplaceFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/replace-file-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    base_ = templ;
    ASSERT_EQ(mkdir((base_ + "/d").c_str(), 0755), 0);
  }
  void TearDown() override {
    std::string cmd = "rm -rf " + base_;
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string at(const char* name) const { return base_ + "/" + name; }

  std::string base_;
};

ino_t inode_of(const std::string& path) {
  struct stat st;
  // Follows links; 0 stands for a file that cannot be found.
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  // The mask 07777 keeps the set-id bits besides the permissions, as the 04751 case needs, and
  // drops the file type.
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(ReplaceFileTest, EachKindOfTargetIsReplacedBesideItsRealFileOrWrittenInPlace) {
  // The umask can be read only by setting it, so it is put back at once. With 022 a new file gets
  // 0644.
  mode_t mask = umask(0);
  umask(mask);
  const mode_t created = 0666 & ~mask;
  const struct {
    const char* name;
    const char* setup;  // shell commands run in the test directory
    const char* path;   // the name written to
    const char* real;   // the file whose contents change
    // A rename would leave a second hard link with the old contents, so that file must be
    // rewritten in place.
    bool in_place;
    mode_t mode;  // of the real file afterwards
  } cases[] = {
      {"a new name", "true", "d/new", "d/new", false, created},
      {"a private file", "echo old > d/f; chmod 600 d/f", "d/f", "d/f", false, 0600},
      {"a set-id file", "echo old > d/f; chmod 4751 d/f", "d/f", "d/f", false, 04751},
      {"a symbolic link to one, through another",
       "echo old > d/f; chmod 640 d/f; ln -s d/f link; ln -s link link2", "link2", "d/f", false,
       0640},
      {"a file with a second link", "echo old > d/f; chmod 640 d/f; ln d/f other", "d/f", "d/f",
       true, 0640},
      {"a link to a missing file", "ln -s d/missing dangling", "dangling", "d/missing", true,
       created},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The && chain keeps rm from running unless cd succeeded, and the parentheses hold the setup's
    // own ; lists under the same condition.
    std::string setup = "cd " + base_ + " && rm -rf * && mkdir d && (" + c.setup + ")";
    ASSERT_EQ(system(setup.c_str()), 0);
    std::string path = at(c.path), real = at(c.real);
    ino_t before = inode_of(real);
    bool was_link = is_link(path);

    Observed seen = replace_in_child(path, real, COMMIT);
    EXPECT_EQ(seen.status, 0);
    EXPECT_GT(seen.fd, 2);
    EXPECT_EQ(seen.in_place, c.in_place);
    EXPECT_EQ(seen.temps_beside, c.in_place ? 0 : 1);
    EXPECT_TRUE(seen.finished);
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(read_file(real), "new\n");
    EXPECT_EQ(mode_of(real), c.mode);
    EXPECT_EQ(is_link(path), was_link);
    if (before) {
      // A renamed temporary file brings its own inode, while writing in place keeps the old one.
      EXPECT_EQ(inode_of(real) == before, c.in_place);
    }
    if (access(at("other").c_str(), F_OK) == 0) {
      EXPECT_EQ(read_file(at("other")), "new\n");
    }
    EXPECT_EQ(temps_beside(real), 0);
  }
}

TEST_F(ReplaceFileTest, AnUnfinishedReplacementKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const struct {
    const char* name;
    Ending ending;
    int status;
  } cases[] = {
      {"abandoned", ABANDON, 0},
      {"exit before the commit", EXIT, 0},
      {"killed before the commit", SIGNAL, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(at("d/f"), "old\n", 0640);
    Observed seen = replace_in_child(at("d/f"), at("d/f"), c.ending);
    EXPECT_FALSE(seen.in_place);
    // Shows that there was a temporary file to clean up, so the directory listing below proves its
    // removal.
    EXPECT_EQ(seen.temps_beside, 1);
    if (c.ending == SIGNAL) {
      EXPECT_TRUE(WIFSIGNALED(seen.status) && WTERMSIG(seen.status) == c.status);
    } else {
      EXPECT_TRUE(WIFEXITED(seen.status) && WEXITSTATUS(seen.status) == c.status);
    }
    EXPECT_EQ(read_file(at("d/f")), "old\n");
    EXPECT_EQ(names_in(at("d")), std::vector<std::string>{"f"});
  }
}

TEST_F(ReplaceFileTest, WholeContentsReplaceOrFailWithTheReason) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    bool written = replace_file_with((base_ + "/d/f").c_str(), "whole\n", 6);
    // errno is tested straight after the failed call, before the next one can change it.
    bool missing = !replace_file_with((base_ + "/no/f").c_str(), "x", 1) && errno == ENOENT;
    bool directory = !replace_file_with((base_ + "/d").c_str(), "x", 1) && errno == EISDIR;
    // A failed EXPECT in the child would not reach the parent's results, so the three outcomes
    // travel as the exit status.
    _exit(written && missing && directory ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(at("d/f")), "whole\n");
  EXPECT_EQ(names_in(at("d")), std::vector<std::string>{"f"});
}

}  // namespace
