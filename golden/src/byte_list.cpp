/*
 * Writes bytes as a bracketed list of decimal numbers: "hi" becomes "[104, 105]" and empty input
 * "[]". A table built at compile time holds the digits of each byte value. One pass adds up the
 * lengths (2 + 3 + 3 + 2 = 10 for "hi"), a second fills the string through a raw pointer, so both
 * must count the same characters.
 */
#include "golden/byte_list.h"

#include <array>
#include <cstddef>

namespace golden {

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

std::string byte_list(std::string_view bytes) {
  // Measure first so that the text is allocated once, at its final size.
  std::size_t size = 2;  // "[" and "]"
  for (const char byte : bytes) size += kDecimals[static_cast<unsigned char>(byte)].length;
  // Without the guard, size() - 1 would wrap around on empty input.
  if (!bytes.empty()) size += 2 * (bytes.size() - 1);  // ", " between values

  std::string text(size, '\0');
  char* out = text.data();
  *out++ = '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      *out++ = ',';
      *out++ = ' ';
    }
    const Decimal& decimal = kDecimals[static_cast<unsigned char>(bytes[i])];
    for (std::size_t d = 0; d < decimal.length; ++d) *out++ = decimal.digits[d];
  }
  *out = ']';
  return text;
}

}  // namespace golden
