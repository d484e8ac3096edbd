// A preloaded library that counts the program's calls to the allocator and
// to the system calls it depends on, and makes one chosen call fail.
//
// Driven by the environment variable TQ_FAULT:
//     "REPORT_FILE EXECUTABLE [CLASS N MODE ERRNO]"
// REPORT_FILE is a file of sizeof(FaultReport) bytes made by the driver; the
// counts are written straight into it (it is mapped shared), so that they are
// complete however the process ends: exit, _exit or a signal.  Only the
// process whose executable is EXECUTABLE counts, and it removes the variable
// from its environment, so that shells and other programs it starts do not.
// With CLASS, the Nth call of that class fails: MODE 'e' returns the error
// ERRNO, 'i' the error EINTR, 's' a short count (read and write only).
//
// Counting starts when main starts: the shim wraps the main function handed
// to __libc_start_main, so everything before it (the dynamic loader, the C
// and C++ libraries' start-up, the sanitizer runtime's set-up, the
// program's static constructors) is neither counted nor failed.  It stops
// once the program's at-exit handlers have run.  What a sanitizer runtime
// does later goes through its own internal allocator and raw system calls,
// never through these entry points, so it is not counted either.
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>

#include "fault_report.h"

namespace {

FaultReport* report = nullptr;  // set once main starts in the counted process
int fail_class = -1;
uint64_t fail_nth = 0;
char fail_mode = 0;
int fail_errno = 0;

// Resolving the next definition of an allocator may itself allocate
// (dlsym's error state): such requests are served from this buffer.
alignas(16) char early_heap[16384];
size_t early_used = 0;
bool resolving = false;
char self_path[4096];  // the executable, which dladdr names only by argv[0]

void* early_alloc(size_t n) {
  n = (n + 15) & ~static_cast<size_t>(15);
  if (early_used + n > sizeof early_heap) return nullptr;
  void* p = early_heap + early_used;
  early_used += n;
  return p;
}

bool is_early(void* p) {
  return p >= static_cast<void*>(early_heap) && p < static_cast<void*>(early_heap + sizeof early_heap);
}

template <typename F>
F next(F* slot, const char* name) {
  if (!*slot) {
    resolving = true;
    *slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    resolving = false;
  }
  return *slot;
}
#define REAL(fn) next(&real_##fn, #fn)

// The first frames of the current call outside this library: frames[i] for
// i < *depth.  True when one of them is in a sanitizer runtime: a call the
// runtime makes through the C library (an allocation inside
// pthread_getattr_np while it handles a fault) is its own, not the
// program's, and is not failed.
bool caller_frames(void** frames, int* depth, Dl_info* infos) {
  void* all[32];
  int n = backtrace(all, 32);
  Dl_info self;
  if (!dladdr(reinterpret_cast<void*>(caller_frames), &self)) self.dli_fbase = nullptr;
  int i = 0;
  while (i < n) {  // the unwinder's own frames, then this library's
    Dl_info info;
    bool ours = dladdr(all[i], &info) && info.dli_fbase == self.dli_fbase;
    i++;
    if (ours) break;
  }
  while (i < n) {
    Dl_info info;
    if (!dladdr(all[i], &info) || info.dli_fbase != self.dli_fbase) break;
    i++;
  }
  bool in_runtime = false;
  int kept = 0;
  for (; i < n; i++) {
    Dl_info info;
    if (!dladdr(all[i], &info) || !info.dli_fname) continue;
    if (strstr(info.dli_fname, "san.so")) {
      in_runtime = true;
      continue;
    }
    if (kept < *depth) {
      frames[kept] = all[i];
      infos[kept] = info;
      kept++;
    }
  }
  *depth = kept;
  return in_runtime;
}

// Records where the failed call was made from, for the driver's report.
void note_site(void** frames, Dl_info* infos, int depth) {
  size_t used = 0;
  for (int i = 0; i < depth; i++) {
    const char* object = strchr(infos[i].dli_fname, '/') ? infos[i].dli_fname : self_path;
    // A return address points after the call; one byte back is inside it.
    uintptr_t offset = reinterpret_cast<uintptr_t>(frames[i]) - 1 -
                       reinterpret_cast<uintptr_t>(infos[i].dli_fbase);
    int n = snprintf(report->site + used, sizeof report->site - used, "%s%s+0x%lx",
                     used ? " " : "", object, static_cast<unsigned long>(offset));
    if (n < 0 || static_cast<size_t>(n) >= sizeof report->site - used) break;
    used += static_cast<size_t>(n);
  }
}

// What a call can do besides failing with an error.
constexpr int kCanShorten = 1;    // read(2), write(2): a short count
constexpr int kCanInterrupt = 2;  // read(2), write(2), waitpid: EINTR

// Counts one call of `cls`; true when this call is the one to fail, in
// which case errno is already set.  A call that cannot fail the way asked
// (a short count of one byte, EINTR from stdio) is counted but not failed.
__attribute__((noinline)) bool hit(int cls, int fd = -1, int can = 0) {
  if (!report) return false;
  uint64_t n = ++report->counts[cls];
  if (cls != fail_class || n != fail_nth || report->injected) return false;
  if (fail_mode == 's' && !(can & kCanShorten)) return false;
  if (fail_mode == 'i' && !(can & kCanInterrupt)) return false;
  void* frames[4];
  Dl_info infos[4];
  int depth = 4;
  if (caller_frames(frames, &depth, infos)) return false;
  report->injected = 1;
  report->fd = fd;
  note_site(frames, infos, depth);
  errno = fail_mode == 'i' ? EINTR : fail_errno;
  return true;
}

// A failed stdio call leaves the stream's error indicator set, as a failed
// write or read under it would.
constexpr int kStreamError = 0x20;  // glibc's _IO_ERR_SEEN

bool stream_hit(int cls, FILE* f) {
  if (!hit(cls, f ? fileno(f) : -1)) return false;
  if (f) f->_flags |= kStreamError;
  return true;
}

// Registered first, so run after the program's own at-exit handlers: what
// runs later (static destructors, a coverage build writing its counters at
// exit) is not the program's work.
void stop_counting() { report = nullptr; }

void start_counting() {
  const char* plan = getenv("TQ_FAULT");
  if (!plan) return;
  char path[4096], exe[4096], cls[32] = "", mode = 0;
  unsigned long long nth = 0;
  int err = 0;
  int fields = sscanf(plan, "%4095s %4095s %31s %llu %c %d", path, exe, cls, &nth, &mode, &err);
  if (fields < 2) return;
  ssize_t len = readlink("/proc/self/exe", self_path, sizeof self_path - 1);
  if (len < 0) return;
  self_path[len] = 0;
  if (strcmp(self_path, exe) != 0) return;
  unsetenv("TQ_FAULT");
  int fd = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"))(path, O_RDWR);
  if (fd < 0) return;
  void* p = mmap(nullptr, sizeof(FaultReport), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"))(fd);
  if (p == MAP_FAILED) return;
  if (fields == 6) {
    for (int i = 0; i < kFaultClassCount; i++)
      if (strcmp(cls, kFaultClassNames[i]) == 0) fail_class = i;
    fail_nth = nth;
    fail_mode = mode;
    fail_errno = err;
  }
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder now, not inside a failing call
  atexit(stop_counting);
  FaultReport* r = static_cast<FaultReport*>(p);
  r->magic = kFaultMagic;
  report = r;
}

using MainFn = int (*)(int, char**, char**);
MainFn program_main = nullptr;

int counted_main(int argc, char** argv, char** envp) {
  start_counting();
  return program_main(argc, argv, envp);
}

using StartFn = int (*)(MainFn, int, char**, void (*)(), void (*)(), void (*)(), void*);
StartFn real___libc_start_main = nullptr;

void* (*real_malloc)(size_t) = nullptr;
void* (*real_calloc)(size_t, size_t) = nullptr;
void* (*real_realloc)(void*, size_t) = nullptr;
void (*real_free)(void*) = nullptr;
void* (*real_aligned_alloc)(size_t, size_t) = nullptr;
int (*real_posix_memalign)(void**, size_t, size_t) = nullptr;
int (*real_open)(const char*, int, ...) = nullptr;
int (*real_open64)(const char*, int, ...) = nullptr;
int (*real_openat)(int, const char*, int, ...) = nullptr;
FILE* (*real_fopen)(const char*, const char*) = nullptr;
FILE* (*real_fopen64)(const char*, const char*) = nullptr;
FILE* (*real_fdopen)(int, const char*) = nullptr;
ssize_t (*real_read)(int, void*, size_t) = nullptr;
ssize_t (*real_write)(int, const void*, size_t) = nullptr;
int (*real_close)(int) = nullptr;
int (*real_fclose)(FILE*) = nullptr;
int (*real_fflush)(FILE*) = nullptr;
size_t (*real_fwrite)(const void*, size_t, size_t, FILE*) = nullptr;
size_t (*real_fwrite_unlocked)(const void*, size_t, size_t, FILE*) = nullptr;
int (*real_fputs)(const char*, FILE*) = nullptr;
int (*real_fputc)(int, FILE*) = nullptr;
int (*real_putc)(int, FILE*) = nullptr;
int (*real___overflow)(FILE*, int) = nullptr;
int (*real_vfprintf)(FILE*, const char*, va_list) = nullptr;
size_t (*real_fread)(void*, size_t, size_t, FILE*) = nullptr;
int (*real___uflow)(FILE*) = nullptr;
off_t (*real_lseek)(int, off_t, int) = nullptr;
off64_t (*real_lseek64)(int, off64_t, int) = nullptr;
char* (*real_mkdtemp)(char*) = nullptr;
int (*real_mkstemp)(char*) = nullptr;
int (*real_mkstemp64)(char*) = nullptr;
int (*real_mkostemp)(char*, int) = nullptr;
int (*real_rename)(const char*, const char*) = nullptr;
int (*real_unlink)(const char*) = nullptr;
int (*real_rmdir)(const char*) = nullptr;
int (*real_pipe)(int*) = nullptr;
int (*real_pipe2)(int*, int) = nullptr;
int (*real_posix_spawn)(pid_t*, const char*, const posix_spawn_file_actions_t*,
                        const posix_spawnattr_t*, char* const*, char* const*) = nullptr;
int (*real_posix_spawnp)(pid_t*, const char*, const posix_spawn_file_actions_t*,
                         const posix_spawnattr_t*, char* const*, char* const*) = nullptr;
pid_t (*real_waitpid)(pid_t, int*, int) = nullptr;
char* (*real_getenv)(const char*) = nullptr;
void* (*real__Znwm)(size_t) = nullptr;
void* (*real__Znam)(size_t) = nullptr;
void* (*real__ZnwmSt11align_val_t)(size_t, std::align_val_t) = nullptr;
void* (*real__ZnamSt11align_val_t)(size_t, std::align_val_t) = nullptr;

// A failed operator new behaves like the library's: the new-handler, if
// one is installed, is called and the allocation tried again; without one
// std::bad_alloc is thrown.
void* failed_new(void* (*real)(size_t), size_t n) {
  std::new_handler handler = std::get_new_handler();
  if (!handler) throw std::bad_alloc();
  handler();
  return real(n);
}

mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int __overflow(FILE* f, int c);
int __uflow(FILE* f);

int __libc_start_main(MainFn main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  program_main = main;
  return REAL(__libc_start_main)(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

void* malloc(size_t n) {
  if (resolving) return early_alloc(n);
  if (hit(kFaultAlloc)) return nullptr;
  return REAL(malloc)(n);
}

void* calloc(size_t n, size_t size) {
  if (resolving) {
    if (size && n > SIZE_MAX / size) return nullptr;
    return early_alloc(n * size);  // the buffer is zero and never reused
  }
  if (hit(kFaultAlloc)) return nullptr;
  return REAL(calloc)(n, size);
}

void* realloc(void* p, size_t n) {
  if (is_early(p)) {
    void* q = malloc(n);
    size_t room = static_cast<size_t>(early_heap + sizeof early_heap - static_cast<char*>(p));
    if (q) memcpy(q, p, n < room ? n : room);
    return q;
  }
  if (hit(kFaultAlloc)) return nullptr;
  return REAL(realloc)(p, n);
}

void free(void* p) {
  // dlsym frees its last error text: while resolving free itself, let it go.
  if (is_early(p) || resolving) return;
  REAL(free)(p);
}

void* aligned_alloc(size_t align, size_t n) {
  if (hit(kFaultAlloc)) return nullptr;
  return REAL(aligned_alloc)(align, n);
}

int posix_memalign(void** out, size_t align, size_t n) {
  if (hit(kFaultAlloc)) return ENOMEM;
  return REAL(posix_memalign)(out, align, n);
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (hit(kFaultOpen)) return -1;
  return REAL(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (hit(kFaultOpen)) return -1;
  return REAL(open64)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (hit(kFaultOpen)) return -1;
  return REAL(openat)(dir, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
  if (hit(kFaultOpen)) return nullptr;
  return REAL(fopen)(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  if (hit(kFaultOpen)) return nullptr;
  return REAL(fopen64)(path, mode);
}

FILE* fdopen(int fd, const char* mode) {
  if (hit(kFaultOpen, fd)) return nullptr;
  return REAL(fdopen)(fd, mode);
}

ssize_t read(int fd, void* buf, size_t n) {
  if (hit(kFaultRead, fd, (n > 1 ? kCanShorten : 0) | kCanInterrupt)) {
    if (fail_mode == 's') return REAL(read)(fd, buf, n / 2);
    return -1;
  }
  return REAL(read)(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
  if (hit(kFaultWrite, fd, (n > 1 ? kCanShorten : 0) | kCanInterrupt)) {
    if (fail_mode == 's') return REAL(write)(fd, buf, n / 2);
    return -1;
  }
  return REAL(write)(fd, buf, n);
}

// A failed close has still closed the descriptor, as on Linux.
int close(int fd) {
  if (hit(kFaultClose, fd)) {
    REAL(close)(fd);
    errno = fail_errno;
    return -1;
  }
  return REAL(close)(fd);
}

int fclose(FILE* f) {
  if (hit(kFaultClose, f ? fileno(f) : -1)) {
    REAL(fclose)(f);
    errno = fail_errno;
    return EOF;
  }
  return REAL(fclose)(f);
}

// The stdio functions write and read through the C library's own entry to
// the system calls, which no preloaded library can replace, so they are
// failed where the program calls them: in the write class the calls that
// write to a stream (__overflow is the one behind a putc that finds the
// buffer full), in the read class those that read.

size_t fwrite(const void* p, size_t size, size_t n, FILE* f) {
  if (stream_hit(kFaultWrite, f)) return 0;
  return REAL(fwrite)(p, size, n, f);
}

size_t fwrite_unlocked(const void* p, size_t size, size_t n, FILE* f) {
  if (stream_hit(kFaultWrite, f)) return 0;
  return REAL(fwrite_unlocked)(p, size, n, f);
}

int fputs(const char* text, FILE* f) {
  if (stream_hit(kFaultWrite, f)) return EOF;
  return REAL(fputs)(text, f);
}

int fputc(int c, FILE* f) {
  if (stream_hit(kFaultWrite, f)) return EOF;
  return REAL(fputc)(c, f);
}

int putc(int c, FILE* f) {
  if (stream_hit(kFaultWrite, f)) return EOF;
  return REAL(putc)(c, f);
}

int __overflow(FILE* f, int c) {
  if (stream_hit(kFaultWrite, f)) return EOF;
  return REAL(__overflow)(f, c);
}

int vfprintf(FILE* f, const char* format, va_list ap) {
  if (stream_hit(kFaultWrite, f)) return -1;
  return REAL(vfprintf)(f, format, ap);
}

int fprintf(FILE* f, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = stream_hit(kFaultWrite, f) ? -1 : REAL(vfprintf)(f, format, ap);
  va_end(ap);
  return n;
}

size_t fread(void* p, size_t size, size_t n, FILE* f) {
  if (stream_hit(kFaultRead, f)) return 0;
  return REAL(fread)(p, size, n, f);
}

int __uflow(FILE* f) {
  if (stream_hit(kFaultRead, f)) return EOF;
  return REAL(__uflow)(f);
}

int fflush(FILE* f) {
  if (hit(kFaultFflush, f ? fileno(f) : -1)) return EOF;
  return REAL(fflush)(f);
}

off_t lseek(int fd, off_t offset, int whence) {
  if (hit(kFaultLseek, fd)) return -1;
  return REAL(lseek)(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  if (hit(kFaultLseek, fd)) return -1;
  return REAL(lseek64)(fd, offset, whence);
}

char* mkdtemp(char* templ) {
  if (hit(kFaultMkdtemp)) return nullptr;
  return REAL(mkdtemp)(templ);
}

int mkstemp(char* templ) {
  if (hit(kFaultMkstemp)) return -1;
  return REAL(mkstemp)(templ);
}

int mkstemp64(char* templ) {
  if (hit(kFaultMkstemp)) return -1;
  return REAL(mkstemp64)(templ);
}

int mkostemp(char* templ, int flags) {
  if (hit(kFaultMkstemp)) return -1;
  return REAL(mkostemp)(templ, flags);
}

int rename(const char* from, const char* to) {
  if (hit(kFaultRename)) return -1;
  return REAL(rename)(from, to);
}

int unlink(const char* path) {
  if (hit(kFaultUnlink)) return -1;
  return REAL(unlink)(path);
}

int rmdir(const char* path) {
  if (hit(kFaultRmdir)) return -1;
  return REAL(rmdir)(path);
}

int pipe(int fds[2]) {
  if (hit(kFaultPipe)) return -1;
  return REAL(pipe)(fds);
}

int pipe2(int fds[2], int flags) {
  if (hit(kFaultPipe)) return -1;
  return REAL(pipe2)(fds, flags);
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  if (hit(kFaultSpawn)) return errno;
  return REAL(posix_spawn)(pid, path, actions, attr, argv, envp);
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  if (hit(kFaultSpawn)) return errno;
  return REAL(posix_spawnp)(pid, file, actions, attr, argv, envp);
}

pid_t waitpid(pid_t pid, int* status, int options) {
  if (hit(kFaultWaitpid, -1, kCanInterrupt)) return -1;
  return REAL(waitpid)(pid, status, options);
}

// A coverage build writes its counters (.gcda files) before it ends through
// _exit or a signal, with the same allocator and system calls, where
// counting has not stopped at exit: those calls are not the program's, and
// failing them only breaks the counter writer (it does not check its
// allocations: it faults, and the program's handler for the fault waits for
// ever on the writer's lock).  The first thing the writer does is
// to look up GCOV_PREFIX_STRIP, a name nothing else asks for, and the
// program makes no call of its own after it: counting stops there.
char* getenv(const char* name) {
  if (report && strcmp(name, "GCOV_PREFIX_STRIP") == 0) report = nullptr;
  return REAL(getenv)(name);
}

}  // extern "C"

void* operator new(size_t n) {
  if (hit(kFaultAlloc)) return failed_new(REAL(_Znwm), n);
  return REAL(_Znwm)(n);
}

void* operator new[](size_t n) {
  if (hit(kFaultAlloc)) return failed_new(REAL(_Znam), n);
  return REAL(_Znam)(n);
}

void* operator new(size_t n, const std::nothrow_t&) noexcept {
  if (hit(kFaultAlloc)) return nullptr;
  try {
    return REAL(_Znwm)(n);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  if (hit(kFaultAlloc)) return nullptr;
  try {
    return REAL(_Znam)(n);
  } catch (...) {
    return nullptr;
  }
}

void* operator new(size_t n, std::align_val_t align) {
  if (hit(kFaultAlloc)) throw std::bad_alloc();
  return REAL(_ZnwmSt11align_val_t)(n, align);
}

void* operator new[](size_t n, std::align_val_t align) {
  if (hit(kFaultAlloc)) throw std::bad_alloc();
  return REAL(_ZnamSt11align_val_t)(n, align);
}
