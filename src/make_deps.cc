#include "make_deps.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "diagnostics.h"
#include "replace_file.h"

namespace {

struct MakeDeps {
  const char* file = nullptr;  // nullptr: not asked for
  std::string target;
  std::vector<std::string> paths;  // in the order first read
  std::unordered_set<std::string> seen;
};

MakeDeps deps;

// A name as make reads it in a rule: blanks are escaped by a backslash (and
// the backslashes right before them doubled, as they would escape the
// blank's backslash), "#" by a backslash, "$" by another "$".
void append_escaped(std::string* out, const std::string& name) {
  size_t backslashes = 0;
  for (char c : name) {
    if (c == ' ' || c == '\t') {
      out->append(backslashes, '\\');
      *out += '\\';
    } else if (c == '#') {
      *out += '\\';
    } else if (c == '$') {
      *out += '$';
    }
    *out += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
}

}  // namespace

bool make_deps_start(const char* file, const char* target) {
  if (!target) {
    size_t len = strlen(file);
    if (len <= 2 || strcmp(file + len - 2, ".d") != 0) return false;
    deps.target.assign(file, len - 2);
  } else {
    deps.target = target;
  }
  deps.file = file;
  return true;
}

void make_deps_note_read(const char* path) {
  if (!deps.file) return;
  if (deps.seen.insert(path).second) deps.paths.emplace_back(path);
}

bool make_deps_finish() {
  if (!deps.file) return true;
  std::string text;
  append_escaped(&text, deps.target);
  text += ':';
  // A newline cannot be written in a make rule at all; such a file is left
  // out rather than breaking the rule.
  std::vector<const std::string*> listed;
  for (const std::string& path : deps.paths) {
    if (path.find('\n') != std::string::npos) {
      diag_plain(0, 0, "cannot list `%s' in a dependency file", path.c_str());
      continue;
    }
    listed.push_back(&path);
    text += ' ';
    append_escaped(&text, path);
  }
  text += '\n';
  for (const std::string* path : listed) {
    append_escaped(&text, *path);
    text += ":\n";
  }
  if (replace_file_with(deps.file, text.data(), text.size())) return true;
  diag_plain(0, errno, "cannot write dependency file `%s'", deps.file);
  return false;
}

void make_deps_reset_for_testing() { deps = MakeDeps(); }
