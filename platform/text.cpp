#include "platform/text.h"

#include <limits>
#include <optional>

namespace text {
namespace {

// One step of UTF-8 decoding. `length` bytes were consumed; when `valid` is false they form a
// maximal invalid subpart (at least one byte) that stands for one replacement character.
struct Step {
  std::size_t length;
  bool valid;
  char32_t code_point;
};

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Well-formed sequences as the Unicode standard tabulates them: the lead byte fixes the length
// and the allowed range of the second byte, which rules out overlongs, surrogates and values
// past U+10FFFF; every later byte is 80..BF.
Step decode_at(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {1, true, lead};

  std::size_t needed = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  char32_t value = 0;
  if (in_range(lead, 0xC2, 0xDF)) {
    needed = 2;
    value = lead & 0x1F;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    needed = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (in_range(lead, 0xF0, 0xF4)) {
    needed = 4;
    value = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {1, false, 0};
  }

  std::size_t length = 1;
  while (length < needed && at + length < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at + length]);
    const bool fits =
        length == 1 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
    if (!fits) break;
    value = (value << 6) | (byte & 0x3F);
    ++length;
  }
  if (length < needed) return {length, false, 0};
  return {length, true, value};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

constexpr const char* empty_text = "cannot parse integer from empty string";
constexpr const char* invalid_digit = "invalid digit found in string";
constexpr const char* too_large = "number too large to fit in target type";
constexpr const char* too_small = "number too small to fit in target type";

// Digits are taken from the left and the first fault found decides the message, so "99999999999x"
// overflows before its "x" is reached. The magnitude is built in 64 bits and compared with the
// bound of the target's sign, which holds for every target of at most 64 bits.
template <class T>
Parsed<T> parse_decimal(std::string_view digits) {
  if (digits.empty()) return std::string(empty_text);

  bool negative = false;
  if (digits.front() == '+' || (std::numeric_limits<T>::is_signed && digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
    if (digits.empty()) return std::string(invalid_digit);
  }

  const std::uint64_t bound = negative
                                  ? static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1
                                  : static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::string(invalid_digit);
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (bound - digit) / 10) return std::string(negative ? too_small : too_large);
    magnitude = magnitude * 10 + digit;
  }

  if (!negative) return static_cast<T>(magnitude);
  // -bound itself is representable; build it without overflowing the positive side.
  if (magnitude == 0) return T{0};
  return static_cast<T>(-static_cast<T>(magnitude - 1) - 1);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Step step = decode_at(bytes, at);
    if (!step.valid) return false;
    at += step.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Step step = decode_at(bytes, at);
    if (step.valid) {
      out.append(bytes.substr(at, step.length));
    } else {
      append_utf8(out, U'\uFFFD');
    }
    at += step.length;
  }
  return out;
}

std::string_view trim_white_space(std::string_view utf8) {
  // One pass forward: the first non-white character starts the result, the end of the last one
  // ends it. Undecodable bytes count as non-white, so they are never cut away.
  std::optional<std::size_t> begin;
  std::size_t end = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const Step step = decode_at(utf8, at);
    if (!step.valid || !is_white_space(step.code_point)) {
      if (!begin) begin = at;
      end = at + step.length;
    }
    at += step.length;
  }
  if (!begin) return utf8.substr(utf8.size());
  return utf8.substr(*begin, end - *begin);
}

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
