// Private temporary directories and the streams opened in them.  A signal
// handler may walk every structure here at any moment, so each change is
// made with the fatal signals blocked and arrays are replaced only by
// complete copies.
#include "tmpfile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics.h"
#include "fatal_signals.h"

namespace {

constexpr size_t kTemplateSize = 4096;

struct PathNode {
  char* path;
  PathNode* next;
};

struct StreamEntry {
  int fd;
  std::atomic<bool> closed;
  std::atomic<int> lock;
  StreamEntry* next;
};

}  // namespace

struct TmpDir {
  char* path;
  bool verbose;
  PathNode* subdirs;
  PathNode* files;
};

namespace {

std::atomic<TmpDir**> registry{nullptr};
std::atomic<size_t> registry_count{0};
size_t registry_capacity = 0;
std::atomic<StreamEntry*> open_streams{nullptr};
bool cleanup_installed = false;

class SignalBlock {
 public:
  SignalBlock() { block_fatal_signals(); }
  ~SignalBlock() { unblock_fatal_signals(); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;
};

bool try_lock(StreamEntry* e) { return e->lock.exchange(1) == 0; }
void unlock(StreamEntry* e) { e->lock.store(0); }

// Runs from a signal handler: only close, unlink and rmdir.
void cleanup_action() {
  for (StreamEntry* e = open_streams.load(); e; e = e->next) {
    if (e->closed.load() || !try_lock(e)) continue;
    close(e->fd);
    e->closed.store(true);
    unlock(e);
  }
  TmpDir** dirs = registry.load();
  size_t count = registry_count.load();
  for (size_t i = 0; i < count; i++) {
    TmpDir* dir = dirs[i];
    if (!dir) continue;
    for (PathNode* n = dir->files; n; n = n->next) unlink(n->path);
    for (PathNode* n = dir->subdirs; n; n = n->next) rmdir(n->path);
    rmdir(dir->path);
  }
}

bool is_directory(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Fills buf with "<dir>/<prefix>XXXXXX"; false with errno on failure.
bool make_template(char* buf, const char* prefix, const char* parent) {
  size_t prefix_len = prefix && *prefix ? strnlen(prefix, 5) : 4;
  if (!prefix || !*prefix) prefix = "file";
  const char* dir = nullptr;
  if (!parent) {
    const char* env = secure_getenv("TMPDIR");
    if (is_directory(env)) dir = env;
  }
  if (!dir && parent && is_directory(parent)) dir = parent;
  if (!dir && is_directory("/tmp")) dir = "/tmp";
  if (!dir) {
    errno = ENOENT;
    return false;
  }
  size_t dir_len = strlen(dir);
  bool slash = dir_len > 0 && dir[dir_len - 1] == '/';
  size_t need = dir_len + (slash ? 0 : 1) + prefix_len + 6 + 1;
  if (need > kTemplateSize) {
    errno = EINVAL;
    return false;
  }
  snprintf(buf, kTemplateSize, "%s%s%.*sXXXXXX", dir, slash ? "" : "/",
           static_cast<int>(prefix_len), prefix);
  return true;
}

PathNode* find_path(PathNode* list, const char* path) {
  for (; list; list = list->next)
    if (strcmp(list->path, path) == 0) return list;
  return nullptr;
}

void remove_path(PathNode** list, const char* path) {
  SignalBlock block;
  for (PathNode** p = list; *p; p = &(*p)->next) {
    if (strcmp((*p)->path, path) == 0) {
      PathNode* dead = *p;
      *p = dead->next;
      free(dead->path);
      free(dead);
      return;
    }
  }
}

}  // namespace

TmpDir* tmp_dir_create(const char* prefix, const char* parent, bool verbose) {
  if (!cleanup_installed) {
    at_fatal_signal(cleanup_action);
    cleanup_installed = true;
  }
  TmpDir** dirs = registry.load();
  size_t count = registry_count.load();
  size_t slot = 0;
  while (slot < count && dirs[slot]) slot++;
  if (slot == registry_capacity) {
    size_t capacity = 2 * registry_capacity + 1;
    TmpDir** grown = static_cast<TmpDir**>(xmalloc(capacity * sizeof(TmpDir*)));
    for (size_t i = 0; i < capacity; i++) grown[i] = i < count ? dirs[i] : nullptr;
    registry.store(grown);  // the old array stays: a handler may be reading it
    registry_capacity = capacity;
    dirs = grown;
  }

  char templ[kTemplateSize];
  // The caller reports its own failure with the same system error.
  if (!make_template(templ, prefix, parent)) {
    int saved = errno;
    diag_plain(0, saved, "cannot find a temporary directory, try setting $TMPDIR");
    errno = saved;
    return nullptr;
  }
  char path[kTemplateSize];
  memcpy(path, templ, sizeof path);  // mkdtemp may scribble on a failure
  SignalBlock block;
  if (!mkdtemp(path)) {
    int saved = errno;
    diag_plain(0, saved, "cannot create a temporary directory using template \"%s\"", templ);
    errno = saved;
    return nullptr;
  }
  TmpDir* dir = static_cast<TmpDir*>(xmalloc(sizeof(TmpDir)));
  dir->path = xstrdup(path);
  dir->verbose = verbose;
  dir->subdirs = nullptr;
  dir->files = nullptr;
  dirs[slot] = dir;
  if (slot >= count) registry_count.store(slot + 1);
  return dir;
}

const char* tmp_dir_path(const TmpDir* dir) { return dir->path; }

void tmp_dir_add_file(TmpDir* dir, const char* path) {
  if (find_path(dir->files, path)) return;
  PathNode* node = static_cast<PathNode*>(xmalloc(sizeof(PathNode)));
  node->path = xstrdup(path);
  SignalBlock block;
  node->next = dir->files;
  dir->files = node;
}

void tmp_dir_forget_file(TmpDir* dir, const char* path) { remove_path(&dir->files, path); }

int tmp_dir_remove_file(TmpDir* dir, const char* path) {
  int result = 0;
  if (unlink(path) != 0 && errno != ENOENT && dir->verbose) {
    diag_plain(0, errno, "cannot remove temporary file %s", path);
    result = -1;
  }
  tmp_dir_forget_file(dir, path);
  return result;
}

int tmp_dir_remove_all(TmpDir* dir) {
  TmpDir** dirs = registry.load();
  size_t count = registry_count.load();
  size_t slot = 0;
  while (slot < count && dirs[slot] != dir) slot++;
  if (slot == count) internal_error("tmp_dir_remove_all: directory not registered");
  int result = 0;
  while (dir->files) {
    char* path = xstrdup(dir->files->path);
    if (tmp_dir_remove_file(dir, path) != 0) result = -1;
    free(path);
  }
  while (dir->subdirs) {
    const char* path = dir->subdirs->path;
    if (rmdir(path) != 0 && errno != ENOENT && dir->verbose) {
      diag_plain(0, errno, "cannot remove temporary directory %s", path);
      result = -1;
    }
    char* copy = xstrdup(path);
    remove_path(&dir->subdirs, copy);
    free(copy);
  }
  if (rmdir(dir->path) != 0 && errno != ENOENT && dir->verbose) {
    diag_plain(0, errno, "cannot remove temporary directory %s", dir->path);
    result = -1;
  }
  {
    SignalBlock block;
    dirs[slot] = nullptr;
    while (count > 0 && !dirs[count - 1]) count--;
    registry_count.store(count);
  }
  free(dir->path);
  free(dir);
  return result;
}

FILE* fopen_nostd(const char* path, const char* mode) {
  FILE* stream = fopen(path, mode);
  if (!stream) return nullptr;
  int fd = fileno(stream);
  if (fd > 2) return stream;
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  FILE* moved = high >= 0 ? fdopen(high, mode) : nullptr;
  int saved = errno;
  if (!moved && high >= 0) close(high);
  fclose(stream);
  errno = saved;
  return moved;
}

FILE* tmp_stream_open(const char* path, const char* mode) {
  SignalBlock block;
  FILE* stream = fopen_nostd(path, mode);
  if (!stream) return nullptr;
  int fd = fileno(stream);
  StreamEntry* e = new StreamEntry;
  e->fd = fd;
  e->closed = false;
  e->lock = 0;
  e->next = open_streams.load();
  open_streams.store(e);
  return stream;
}

int tmp_stream_close(FILE* stream) {
  int fd = fileno(stream);
  StreamEntry* entry = nullptr;
  for (StreamEntry* e = open_streams.load(); e; e = e->next)
    if (e->fd == fd && (!entry || entry->closed.load())) entry = e;
  if (!entry) internal_error("tmp_stream_close: stream not opened as a temporary stream");
  fflush(stream);
  int result = 0;
  int saved = 0;
  {
    SignalBlock block;
    while (!try_lock(entry)) {
    }
    if (!entry->closed.load()) {
      result = close_stream(stream);
      saved = errno;
      entry->closed.store(true);
    }
    unlock(entry);
    StreamEntry* head = open_streams.load();
    for (StreamEntry** link = &head; *link;) {
      if ((*link)->closed.load()) {
        StreamEntry* dead = *link;
        *link = dead->next;
        delete dead;
      } else {
        link = &(*link)->next;
      }
    }
    open_streams.store(head);
  }
  errno = saved;
  return result;
}
