#include "white_space.h"

#include <cctype>

#include <gtest/gtest.h>

namespace {

// The numeric conversions skip isspace() of the "C" locale in front of a
// number; the warnings about leading white space and the blanks skipped in
// front of an argument must mean the same bytes, the high half included.
TEST(WhiteSpace, IsTheSetTheNumericConversionsSkip) {
  for (int c = 0; c < 256; c++)
    EXPECT_EQ(is_blank(static_cast<unsigned char>(c)), isspace(c) != 0) << "byte " << c;
}

}  // namespace
