// The include path: -I directories in command-line order, then those of
// TQPATH.  A name is tried as given first; relative names then go through
// each directory in turn.
#include "include_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "diagnostics.h"
#include "settings.h"
#include "tmpfile.h"
#include "tracing.h"

namespace {

std::vector<std::string> include_dirs;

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

void clear_include_path() { include_dirs.clear(); }

void append_include_dir(const char* dir) {
  if (settings.traditional) return;
  include_dirs.emplace_back(*dir ? dir : ".");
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

FILE* search_include_path(const char* name, char** found_name) {
  if (found_name) *found_name = nullptr;
  if (*name == '\0') {
    errno = ENOENT;
    return nullptr;
  }
  if (FILE* f = open_regular(name)) {
    if (found_name) *found_name = xstrdup(name);
    return f;
  }
  if (name[0] == '/' || settings.traditional) return nullptr;
  // The caller's message shows why the name itself failed, not why the last
  // directory did.
  int name_errno = errno;
  std::string path;
  for (const std::string& dir : include_dirs) {
    size_t len = dir.size();
    while (len > 1 && dir[len - 1] == '/') len--;
    path.assign(dir, 0, len);
    if (path != "/") path += '/';
    path += name;
    FILE* f = open_regular(path.c_str());
    if (!f) continue;
    if (debug_flags & DEBUG_PATH)
      debug_message("path search for `%s' found `%s'", name, path.c_str());
    if (found_name) *found_name = xstrdup(path.c_str());
    return f;
  }
  errno = name_errno;
  return nullptr;
}
