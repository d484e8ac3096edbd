// The format directive parser: the input is split at NUL bytes into the
// template and its arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arena.h"
#include "format.h"
#include "token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  if (parts.size() > 64) parts.resize(64);
  std::vector<TokenData> tokens(parts.size());
  std::vector<TokenData*> argv;
  for (size_t i = 0; i < parts.size(); i++) {
    tokens[i].type = TD_TEXT;
    tokens[i].text = tokens[i].full_text = parts[i].c_str();
    tokens[i].len = static_cast<int>(parts[i].size());
    argv.push_back(&tokens[i]);
  }
  Arena result;
  format_text(&result, static_cast<int>(argv.size()), argv.data());
  return 0;
}
