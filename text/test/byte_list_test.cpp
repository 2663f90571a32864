#include "text/byte_list.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(ByteList, ShowsEachByteInDecimal) {
  const struct {
    std::string bytes;
    std::string shown;
  } rows[] = {
      {"", "[]"},
      {"hi", "[104, 105]"},
      {std::string("\0", 1), "[0]"},
      {"\x09\x0a\x63\x64\x7f\x80\xff", "[9, 10, 99, 100, 127, 128, 255]"},
      {"\r\n", "[13, 10]"},
  };
  for (const auto& row : rows) EXPECT_EQ(byte_list(row.bytes), row.shown) << row.shown;
}

// Every byte value at every position of its decimal width, against a plain join.
TEST(ByteList, LongInputMatchesAPlainJoin) {
  std::string bytes;
  for (int round = 0; round < 300; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>((value * 7 + round) % 256);
  }
  std::string expected = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) expected += ", ";
    expected += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  expected += "]";
  EXPECT_EQ(byte_list(bytes), expected);
  EXPECT_EQ(byte_list_size(bytes), expected.size());
  // Appended after what is there already, the same text.
  std::string out = "left: ";
  append_byte_list(out, bytes);
  EXPECT_EQ(out, "left: " + expected);
}

}  // namespace
}  // namespace text
