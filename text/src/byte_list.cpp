#include "text/byte_list.h"

#include <array>
#include <cstddef>

namespace text {

namespace {

// The decimal text of every byte value, e.g. {"104", 3}.
struct Decimal {
  std::array<char, 3> digits;
  std::size_t length;
};

constexpr std::array<Decimal, 256> make_decimals() {
  std::array<Decimal, 256> table{};
  for (std::size_t value = 0; value < 256; ++value) {
    Decimal& entry = table[value];
    if (value >= 100) {
      entry = {{char('0' + value / 100), char('0' + value / 10 % 10), char('0' + value % 10)}, 3};
    } else if (value >= 10) {
      entry = {{char('0' + value / 10), char('0' + value % 10), '\0'}, 2};
    } else {
      entry = {{char('0' + value), '\0', '\0'}, 1};
    }
  }
  return table;
}

constexpr std::array<Decimal, 256> kDecimals = make_decimals();

}  // namespace

std::size_t byte_list_size(std::string_view bytes) {
  std::size_t size = 2;  // "[" and "]"
  for (const char byte : bytes) size += kDecimals[static_cast<unsigned char>(byte)].length;
  if (!bytes.empty()) size += 2 * (bytes.size() - 1);  // ", " between values
  return size;
}

void append_byte_list(std::string& out, std::string_view bytes) {
  // Written in place: the text of a whole program output is large, and appending it value by
  // value would cost more than the values themselves.
  const std::size_t start = out.size();
  out.resize(start + byte_list_size(bytes));
  char* at = out.data() + start;
  *at++ = '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      *at++ = ',';
      *at++ = ' ';
    }
    const Decimal& decimal = kDecimals[static_cast<unsigned char>(bytes[i])];
    for (std::size_t d = 0; d < decimal.length; ++d) *at++ = decimal.digits[d];
  }
  *at = ']';
}

std::string byte_list(std::string_view bytes) {
  std::string text;
  text.reserve(byte_list_size(bytes));
  append_byte_list(text, bytes);
  return text;
}

}  // namespace text
