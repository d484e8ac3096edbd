// The include path: -I directories in command-line order, then those of
// TQPATH.  A name is tried as given first; relative names then go through
// each directory in turn.
#include "include_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "diagnostics.h"
#include "make_deps.h"
#include "settings.h"
#include "tmpfile.h"
#include "tracing.h"

namespace {

// The include path's state.
struct IncludePath {
  std::vector<std::string> include_dirs;
  // The real paths of the current directory and of the include path's
  // directories, taken once: neither changes during the run.
  std::vector<std::string> allowed_roots;
  bool roots_taken = false;
};
IncludePath S;

// Opens path for reading; a directory counts as a failure with EISDIR.
FILE* open_regular(const char* path) {
  FILE* f = fopen_nostd(path, "re");
  if (!f) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

}  // namespace

void clear_include_path() { S.include_dirs.clear(); }

void append_include_dir(const char* dir) {
  if (settings.traditional) return;
  S.include_dirs.emplace_back(*dir ? dir : ".");
}

void read_include_env() {
  if (settings.traditional) return;
  const char* value = getenv("TQPATH");
  if (!value) return;
  std::string copy = value;
  size_t start = 0;
  for (;;) {
    size_t colon = copy.find(':', start);
    std::string element = copy.substr(start, colon == std::string::npos ? std::string::npos
                                                                          : colon - start);
    append_include_dir(element.c_str());
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
}

namespace {

// The search itself: *path receives the name the file was opened under.
FILE* find_file(const char* name, std::string* path) {
  if (*name == '\0') {
    errno = ENOENT;
    return nullptr;
  }
  if (FILE* f = open_regular(name)) {
    path->assign(name);
    return f;
  }
  if (name[0] == '/' || settings.traditional) return nullptr;
  // The caller's message shows why the name itself failed, not why the last
  // directory did.
  int name_errno = errno;
  for (const std::string& dir : S.include_dirs) {
    size_t len = dir.size();
    while (len > 1 && dir[len - 1] == '/') len--;
    path->assign(dir, 0, len);
    if (*path != "/") *path += '/';
    *path += name;
    FILE* f = open_regular(path->c_str());
    if (!f) continue;
    if (debug_flags & DEBUG_PATH)
      debug_message("path search for `%s' found `%s'", name, path->c_str());
    return f;
  }
  errno = name_errno;
  return nullptr;
}

FILE* found(FILE* f, const std::string& path, char** found_name) {
  make_deps_note_read(path.c_str());
  if (found_name) *found_name = xstrdup(path.c_str());
  return f;
}


void take_allowed_roots() {
  S.roots_taken = true;
  if (char* cwd = realpath(".", nullptr)) {
    S.allowed_roots.emplace_back(cwd);
    free(cwd);
  }
  for (const std::string& dir : S.include_dirs) {
    if (char* real = realpath(dir.c_str(), nullptr)) {
      S.allowed_roots.emplace_back(real);
      free(real);
    }
  }
}

bool lies_within(const std::string& root, const char* real) {
  if (root == "/") return true;
  size_t n = root.size();
  return strncmp(real, root.c_str(), n) == 0 && (real[n] == '\0' || real[n] == '/');
}

// Judged by the file that was opened: its descriptor's path under /proc
// names it even if the name has been changed since; the opened name serves
// when /proc is not there.
bool allowed_under_confine(FILE* f, const std::string& path) {
  if (!S.roots_taken) take_allowed_roots();
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(f));
  char* real = realpath(link, nullptr);
  if (!real) real = realpath(path.c_str(), nullptr);
  if (!real) return false;
  bool allowed = false;
  for (const std::string& root : S.allowed_roots)
    if (lies_within(root, real)) allowed = true;
  free(real);
  return allowed;
}

}  // namespace

FILE* search_include_path(const char* name, char** found_name) {
  if (found_name) *found_name = nullptr;
  std::string path;
  FILE* f = find_file(name, &path);
  return f ? found(f, path, found_name) : nullptr;
}

FILE* search_include_path_confined(const char* name, char** found_name, bool* refused) {
  *refused = false;
  if (found_name) *found_name = nullptr;
  std::string path;
  FILE* f = find_file(name, &path);
  if (!f) return nullptr;
  if (settings.confine && !allowed_under_confine(f, path)) {
    fclose(f);
    *refused = true;
    errno = EACCES;
    return nullptr;
  }
  return found(f, path, found_name);
}

void include_path_reset_for_testing() { S = IncludePath(); }
