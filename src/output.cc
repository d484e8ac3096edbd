#include "output.h"
#include "arena.h"
#include "unimplemented.h"

int output_line = 0;
void init_output() {}
void set_synclines(bool) {}
void output_text(const char* text, size_t len) { fwrite(text, 1, len, stdout); }
void output_char(char c) { putchar(static_cast<unsigned char>(c)); }
void emit_text(Arena* target, const char* text, size_t len, int) {
  if (target) target->grow(text, len); else output_text(text, len);
}
void set_output_unbuffered() { setvbuf(stdout, nullptr, _IONBF, 0); }
