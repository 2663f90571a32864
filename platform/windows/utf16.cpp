// Windows rules, no OS calls: built and tested on every OS.

#include "windows/utf16.h"

#include <cstdint>

namespace platform::win {
namespace {

constexpr char32_t replacement = 0xFFFD;

struct Decoded {
  char32_t code_point;  // meaningful only when valid
  std::size_t length;   // bytes consumed: the sequence, or the maximal invalid subpart
  bool valid;
};

// Decodes one UTF-8 sequence at the start of `bytes` (not empty), following the table of
// well-formed byte sequences so that an invalid subpart is as long as the standard substitution
// expects.
Decoded decode_one(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t count = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlongs
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlongs
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {0, 1, false};
  }

  for (std::size_t i = 1; i <= count; ++i) {
    if (i >= bytes.size()) return {0, i, false};
    const unsigned char b = byte(i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (b < lo || b > hi) return {0, i, false};
    value = (value << 6) | (b & 0x3F);
  }
  return {value, count + 1, true};
}

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void append_utf8(std::string& out, char32_t cp) {
  const auto put = [&](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

bool is_high_surrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Converts UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD when `lossy`, otherwise it ends
// the conversion with nullopt.
std::optional<std::string> from_utf16(std::u16string_view in, bool lossy) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t u = in[i];
    if (is_high_surrogate(u) && i + 1 < in.size() && is_low_surrogate(in[i + 1])) {
      append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (in[i + 1] - 0xDC00));
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      if (!lossy) return std::nullopt;
      append_utf8(out, replacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::optional<std::u16string> from_utf8(std::string_view in, bool lossy) {
  std::u16string out;
  out.reserve(in.size());
  while (!in.empty()) {
    const Decoded d = decode_one(in);
    if (d.valid) {
      append_utf16(out, d.code_point);
    } else if (lossy) {
      out.push_back(static_cast<char16_t>(replacement));
    } else {
      return std::nullopt;
    }
    in.remove_prefix(d.length);
  }
  return out;
}

}  // namespace

std::optional<std::u16string> utf8_to_utf16(std::string_view utf8) {
  return from_utf8(utf8, false);
}

std::optional<std::string> utf16_to_utf8(std::u16string_view utf16) {
  return from_utf16(utf16, false);
}

std::string utf16_to_utf8_lossy(std::u16string_view utf16) {
  return *from_utf16(utf16, true);
}

std::u16string utf8_to_utf16_lossy(std::string_view utf8) {
  return *from_utf8(utf8, true);
}

}  // namespace platform::win
