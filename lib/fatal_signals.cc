// Termination signals and the clean-up actions run when one arrives.  The
// action list is read from a signal handler, so it is only ever replaced by a
// complete copy, never changed in place.
#include "fatal_signals.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Every signal whose default action ends the process, apart from SIGKILL
// and SIGSTOP, which cannot be caught, and from SIGSEGV, SIGABRT, SIGILL,
// SIGFPE and SIGBUS, which mean an internal error and have their own
// handler (it runs the actions too).  SIGTRAP and SIGSYS are included: a
// debugger sees a trap before any handler does, and a stray one would
// otherwise leave the temporary files behind.
constexpr int kFixedCandidates[] = {
    SIGINT,  SIGTERM, SIGHUP,    SIGPIPE, SIGXCPU, SIGXFSZ, SIGQUIT,
    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#elif defined(SIGIO)
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
constexpr int kFixedCount = sizeof kFixedCandidates / sizeof kFixedCandidates[0];
// The real-time signals (all of them end the process by default) are only
// known at run time.
constexpr int kMaxCandidates = kFixedCount + 64;

int candidates[kMaxCandidates];
int candidate_count = 0;

struct Action {
  void (*run)();
  std::atomic<bool> done;
};

bool set_computed = false;
sigset_t fatal_set;
bool caught[kMaxCandidates];
struct sigaction saved_actions[kMaxCandidates];
bool handlers_installed = false;

// Published array of action pointers.  Old arrays are never freed because a
// handler may still be reading one; they stay chained from retired_arrays so
// that they remain reachable and a leak checker at exit does not fail a
// clean run.
std::atomic<Action**> actions{nullptr};
std::atomic<int> action_count{0};
int action_capacity = 0;

struct RetiredArray {
  Action** list;
  RetiredArray* older;
};
RetiredArray* retired_arrays = nullptr;

int block_depth = 0;

void compute_set() {
  if (set_computed) return;
  for (int sig : kFixedCandidates) candidates[candidate_count++] = sig;
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && candidate_count < kMaxCandidates; sig++)
    candidates[candidate_count++] = sig;
#endif
  sigemptyset(&fatal_set);
  for (int i = 0; i < candidate_count; i++) {
    struct sigaction current;
    if (sigaction(candidates[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      continue;
    caught[i] = true;
    sigaddset(&fatal_set, candidates[i]);
  }
  set_computed = true;
}

void fatal_signal_handler(int sig) {
  run_fatal_signal_actions();
  for (int i = 0; i < candidate_count; i++)
    if (caught[i]) sigaction(candidates[i], &saved_actions[i], nullptr);
  raise(sig);
}

void install_handlers() {
  compute_set();
  for (int i = 0; i < candidate_count; i++) {
    if (!caught[i]) continue;
    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_handler = fatal_signal_handler;
    act.sa_flags = SA_NODEFER;
    sigemptyset(&act.sa_mask);
    sigaction(candidates[i], &act, &saved_actions[i]);
    if (saved_actions[i].sa_handler == SIG_IGN) saved_actions[i].sa_handler = SIG_DFL;
  }
  handlers_installed = true;
}

}  // namespace

const sigset_t* fatal_signal_set() {
  compute_set();
  return &fatal_set;
}

void at_fatal_signal(void (*action)()) {
  if (!handlers_installed) install_handlers();
  Action* entry = new Action;
  entry->run = action;
  entry->done = false;
  int count = action_count.load();
  Action** list = actions.load();
  if (count == action_capacity) {
    int capacity = 2 * action_capacity + 1;
    Action** grown = new Action*[capacity];
    for (int i = 0; i < count; i++) grown[i] = list[i];
    if (list) retired_arrays = new RetiredArray{list, retired_arrays};
    action_capacity = capacity;
    list = grown;
  }
  list[count] = entry;
  actions.store(list);
  action_count.store(count + 1);
}

void run_fatal_signal_actions() {
  Action** list = actions.load();
  for (int i = action_count.load() - 1; i >= 0; i--) {
    if (!list[i]->done.exchange(true)) list[i]->run();
  }
}

void block_fatal_signals() {
  if (block_depth++ == 0) sigprocmask(SIG_BLOCK, fatal_signal_set(), nullptr);
}

void unblock_fatal_signals() {
  if (block_depth > 0 && --block_depth == 0)
    sigprocmask(SIG_UNBLOCK, fatal_signal_set(), nullptr);
}
