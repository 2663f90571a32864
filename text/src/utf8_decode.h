#pragma once
// UTF-8 decoding one character at a time, shared by the text helpers.

#include <string>
#include <string_view>

namespace text::detail {

// One step of UTF-8 decoding. `length` bytes were consumed; when `valid` is false they form a
// maximal invalid subpart (at least one byte) that stands for one replacement character.
struct Step {
  std::size_t length;
  bool valid;
  char32_t code_point;
};

inline bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Well-formed sequences as the Unicode standard tabulates them: the lead byte fixes the length
// and the allowed range of the second byte, which rules out overlongs, surrogates and values
// past U+10FFFF; every later byte is 80..BF.
inline Step decode_at(std::string_view bytes, std::size_t at) {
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

}  // namespace text::detail
