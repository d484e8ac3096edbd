#include "tmpfile.h"
#include "unimplemented.h"

TmpDir* tmp_dir_create(const char*, const char*, bool) { TQ_UNIMPLEMENTED("tmp_dir_create"); }
const char* tmp_dir_path(const TmpDir*) { TQ_UNIMPLEMENTED("tmp_dir_path"); }
void tmp_dir_add_file(TmpDir*, const char*) { TQ_UNIMPLEMENTED("tmp_dir_add_file"); }
void tmp_dir_forget_file(TmpDir*, const char*) { TQ_UNIMPLEMENTED("tmp_dir_forget_file"); }
int tmp_dir_remove_file(TmpDir*, const char*) { TQ_UNIMPLEMENTED("tmp_dir_remove_file"); }
int tmp_dir_remove_all(TmpDir*) { TQ_UNIMPLEMENTED("tmp_dir_remove_all"); }
FILE* tmp_stream_open(const char*, const char*) { TQ_UNIMPLEMENTED("tmp_stream_open"); }
int tmp_stream_close(FILE*) { TQ_UNIMPLEMENTED("tmp_stream_close"); }
