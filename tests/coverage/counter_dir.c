/* Runs the program under test with a counter directory of its own
   (GCOV_PREFIX), keeping its argv[0], descriptors and signal state as they
   were.  Built by run_coverage.sh with RUNS and PROGRAM defined. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char dir[4096], errors[4200];
  (void)argc;
  snprintf(dir, sizeof dir, "%s/tq-XXXXXX", RUNS);
  if (mkdtemp(dir)) {
    setenv("GCOV_PREFIX", dir, 1);
    /* The counters' own write errors (a run under a file size limit) go
       beside them, not into the standard error a test compares. */
    snprintf(errors, sizeof errors, "%s/counter-errors", dir);
    setenv("GCOV_ERROR_FILE", errors, 1);
  }
  execv(PROGRAM, argv);
  perror(PROGRAM);
  return 127;
}
