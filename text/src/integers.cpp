// Strict decimal integer parsing.

#include <cstdint>
#include <limits>

#include "text/text.h"

namespace text {
namespace {

constexpr const char* empty_text = "cannot parse integer from empty string";
constexpr const char* invalid_digit = "invalid digit found in string";
constexpr const char* too_large = "number too large to fit in target type";
constexpr const char* too_small = "number too small to fit in target type";

// Digits are taken from the left and the first fault found decides the message, so "99999999999x"
// overflows before its "x" is reached. The magnitude is built in 64 bits and compared with the
// bound of the target's sign, which holds for every target of at most 64 bits.
template <class T>
Parsed<T> parse_decimal(std::string_view digits) {
  if (digits.empty()) return base::fail(std::string(empty_text));

  bool negative = false;
  if (digits.front() == '+' || (std::numeric_limits<T>::is_signed && digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
    if (digits.empty()) return base::fail(std::string(invalid_digit));
  }

  const std::uint64_t bound = negative
                                  ? static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1
                                  : static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return base::fail(std::string(invalid_digit));
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (bound - digit) / 10)
      return base::fail(std::string(negative ? too_small : too_large));
    magnitude = magnitude * 10 + digit;
  }

  if (!negative) return static_cast<T>(magnitude);
  // -bound itself is representable; build it without overflowing the positive side.
  if (magnitude == 0) return T{0};
  return static_cast<T>(-static_cast<T>(magnitude - 1) - 1);
}

}  // namespace

Parsed<std::int32_t> parse_i32(std::string_view digits) {
  return parse_decimal<std::int32_t>(digits);
}

Parsed<std::uint64_t> parse_u64(std::string_view digits) {
  return parse_decimal<std::uint64_t>(digits);
}

Parsed<std::size_t> parse_usize(std::string_view digits) {
  return parse_decimal<std::size_t>(digits);
}

}  // namespace text
