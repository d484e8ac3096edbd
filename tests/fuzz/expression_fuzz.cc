// The eval expression language on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated
  int value = 0;
  evaluate(text.c_str(), &value);
  return 0;
}
