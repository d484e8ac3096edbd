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

#include "close_stream.h"
#include "failures.h"
#include "fatal_signals.h"

namespace {

constexpr size_t kTemplateSize = 4096;

struct PathNode {
  char* path;
  PathNode* next;  // the list the signal-time clean-up walks
  PathNode* prev;
  PathNode* hash_next;  // chain in the lookup index
  size_t hash;
};

// A set of paths: a list a signal handler can walk, and beside it a hash
// index for lookups, which the handler never reads.  A run that spills many
// diversions registers and forgets one path per spill; finding each by a
// walk over the list made that cost grow with every file already there.
struct PathSet {
  PathNode* head;
  PathNode** buckets;
  size_t bucket_count;  // 0 or a power of two
  size_t count;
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
  PathSet files;
};

namespace {

std::atomic<TmpDir**> registry{nullptr};
std::atomic<size_t> registry_count{0};
size_t registry_capacity = 0;

// Registry arrays replaced by larger ones.  A handler may still be reading
// one, so they are never freed; chained here they stay reachable, and a leak
// checker at exit does not fail the run.
struct RetiredRegistry {
  TmpDir** dirs;
  RetiredRegistry* older;
};
RetiredRegistry* retired_registries = nullptr;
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
    for (PathNode* n = dir->files.head; n; n = n->next) unlink(n->path);
    rmdir(dir->path);
  }
}

bool is_directory(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Fills buf with "<dir>/<prefix>XXXXXX"; false with errno on failure.
bool make_template(char* buf, const char* prefix) {
  size_t prefix_len = prefix && *prefix ? strnlen(prefix, 5) : 4;
  if (!prefix || !*prefix) prefix = "file";
  const char* dir = secure_getenv("TMPDIR");
  if (!is_directory(dir)) dir = is_directory("/tmp") ? "/tmp" : nullptr;
  if (!dir) {
    errno = ENOENT;
    return false;
  }
  size_t dir_len = strlen(dir);
  bool slash = dir[dir_len - 1] == '/';  // a directory's name is never empty
  size_t need = dir_len + (slash ? 0 : 1) + prefix_len + 6 + 1;
  if (need > kTemplateSize) {
    errno = EINVAL;
    return false;
  }
  snprintf(buf, kTemplateSize, "%s%s%.*sXXXXXX", dir, slash ? "" : "/",
           static_cast<int>(prefix_len), prefix);
  return true;
}

size_t hash_path(const char* path) {
  size_t h = 14695981039346656037ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; p++)
    h = (h ^ *p) * 1099511628211ull;
  return h;
}

PathNode** bucket_of(const PathSet* set, size_t hash) {
  return &set->buckets[hash & (set->bucket_count - 1)];
}

PathNode* find_path(const PathSet* set, const char* path) {
  if (set->count == 0) return nullptr;
  size_t hash = hash_path(path);
  for (PathNode* n = *bucket_of(set, hash); n; n = n->hash_next)
    if (n->hash == hash && strcmp(n->path, path) == 0) return n;
  return nullptr;
}

// Keeps chains short: at most one node per bucket on average.
void grow_index(PathSet* set) {
  size_t count = set->bucket_count ? 2 * set->bucket_count : 16;
  free(set->buckets);
  set->buckets = static_cast<PathNode**>(support_malloc(count * sizeof(PathNode*)));
  for (size_t i = 0; i < count; i++) set->buckets[i] = nullptr;
  set->bucket_count = count;
  for (PathNode* n = set->head; n; n = n->next) {
    PathNode** bucket = bucket_of(set, n->hash);
    n->hash_next = *bucket;
    *bucket = n;
  }
}

void add_path(PathSet* set, const char* path) {
  if (find_path(set, path)) return;
  if (set->count >= set->bucket_count) grow_index(set);
  PathNode* node = static_cast<PathNode*>(support_malloc(sizeof(PathNode)));
  node->path = support_strdup(path);
  node->hash = hash_path(path);
  node->prev = nullptr;
  PathNode** bucket = bucket_of(set, node->hash);
  node->hash_next = *bucket;
  *bucket = node;
  set->count++;
  SignalBlock block;
  node->next = set->head;
  if (set->head) set->head->prev = node;
  set->head = node;
}

void remove_path(PathSet* set, const char* path) {
  PathNode* dead = find_path(set, path);
  if (!dead) return;
  for (PathNode** p = bucket_of(set, dead->hash); *p; p = &(*p)->hash_next) {
    if (*p == dead) {
      *p = dead->hash_next;
      break;
    }
  }
  set->count--;
  {
    SignalBlock block;
    if (dead->prev) {
      dead->prev->next = dead->next;
    } else {
      set->head = dead->next;
    }
    if (dead->next) dead->next->prev = dead->prev;
  }
  free(dead->path);
  free(dead);
}

}  // namespace

TmpDir* tmp_dir_create(const char* prefix, bool verbose) {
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
    TmpDir** grown = static_cast<TmpDir**>(support_malloc(capacity * sizeof(TmpDir*)));
    for (size_t i = 0; i < capacity; i++) grown[i] = i < count ? dirs[i] : nullptr;
    registry.store(grown);
    if (dirs) retired_registries = new RetiredRegistry{dirs, retired_registries};
    registry_capacity = capacity;
    dirs = grown;
  }

  char templ[kTemplateSize];
  // The caller reports its own failure with the same system error.
  if (!make_template(templ, prefix)) {
    int saved = errno;
    support_report(0, saved, "cannot find a temporary directory, try setting $TMPDIR");
    errno = saved;
    return nullptr;
  }
  // Everything the record needs is allocated before the directory exists:
  // running out of memory after mkdtemp would leave it unregistered.
  TmpDir* dir = static_cast<TmpDir*>(support_malloc(sizeof(TmpDir)));
  char* path = static_cast<char*>(support_malloc(kTemplateSize));
  memcpy(path, templ, kTemplateSize);  // mkdtemp may scribble on a failure
  SignalBlock block;
  if (!mkdtemp(path)) {
    int saved = errno;
    support_report(0, saved, "cannot create a temporary directory using template \"%s\"", templ);
    free(path);
    free(dir);
    errno = saved;
    return nullptr;
  }
  dir->path = path;
  dir->verbose = verbose;
  dir->files = PathSet{};
  dirs[slot] = dir;
  if (slot >= count) registry_count.store(slot + 1);
  return dir;
}

const char* tmp_dir_path(const TmpDir* dir) { return dir->path; }

void tmp_dir_add_file(TmpDir* dir, const char* path) { add_path(&dir->files, path); }

void tmp_dir_forget_file(TmpDir* dir, const char* path) { remove_path(&dir->files, path); }

int tmp_dir_remove_file(TmpDir* dir, const char* path) {
  int result = 0;
  if (unlink(path) != 0 && errno != ENOENT && dir->verbose) {
    support_report(0, errno, "cannot remove temporary file %s", path);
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
  if (slot == count) support_inconsistency("tmp_dir_remove_all: directory not registered");
  int result = 0;
  while (dir->files.head) {
    char* path = support_strdup(dir->files.head->path);
    if (tmp_dir_remove_file(dir, path) != 0) result = -1;
    free(path);
  }
  if (rmdir(dir->path) != 0 && errno != ENOENT && dir->verbose) {
    support_report(0, errno, "cannot remove temporary directory %s", dir->path);
    result = -1;
  }
  {
    SignalBlock block;
    dirs[slot] = nullptr;
    while (count > 0 && !dirs[count - 1]) count--;
    registry_count.store(count);
  }
  free(dir->files.buckets);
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
  if (!entry) support_inconsistency("tmp_stream_close: stream not opened as a temporary stream");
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
