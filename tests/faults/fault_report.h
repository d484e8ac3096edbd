// The record the fault shim shares with its driver (tests/faults/run_faults.py
// reads it with the same layout): the calls counted in each class, whether
// the chosen call was failed, and where it was made from.
#pragma once

#include <stdint.h>

enum FaultClass {
  kFaultAlloc,  // malloc, calloc, realloc, aligned_alloc, posix_memalign, operator new
  kFaultOpen,   // open, open64, openat, fopen, fopen64, fdopen
  kFaultRead,   // read; fread and the refill of getc
  kFaultWrite,  // write; fwrite, fputs, fputc, putc, fprintf and the flush of putc
  kFaultClose,  // close, fclose
  kFaultFflush,
  kFaultLseek,
  kFaultMkdtemp,
  kFaultMkstemp,  // mkstemp, mkstemp64, mkostemp
  kFaultRename,
  kFaultUnlink,
  kFaultRmdir,
  kFaultPipe,   // pipe, pipe2
  kFaultSpawn,  // posix_spawn, posix_spawnp
  kFaultWaitpid,
  kFaultClassCount
};

inline const char* const kFaultClassNames[kFaultClassCount] = {
    "alloc", "open",    "read",   "write", "close", "fflush",      "lseek",   "mkdtemp",
    "mkstemp", "rename", "unlink", "rmdir", "pipe",  "posix_spawn", "waitpid"};

constexpr uint32_t kFaultMagic = 0x54514631;  // "TQF1"

struct FaultReport {
  uint32_t magic;     // written when counting started
  uint32_t injected;  // the chosen call was made and failed
  int32_t fd;         // the descriptor the failed call worked on, or -1
  uint32_t unused;
  uint64_t counts[16];
  char site[512];     // "OBJECT+0xOFFSET ..." of the failed call's callers
};
