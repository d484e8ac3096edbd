#include "output.h"
#include "unimplemented.h"

void make_diversion(int) { TQ_UNIMPLEMENTED("make_diversion"); }
int current_diversion() { return 0; }
void undivert_number(int) { TQ_UNIMPLEMENTED("undivert_number"); }
void undivert_others() {}
void copy_file_to_output(FILE*) { TQ_UNIMPLEMENTED("copy_file_to_output"); }
void finish_output() {}
void dump_diversions(FILE*) { TQ_UNIMPLEMENTED("dump_diversions"); }
