// UTF-8 validation and the lossy conversion. Both skip over ASCII a word at a time and hand
// whole valid runs on at once: captured output is mostly ASCII and can be hundreds of megabytes.

#include <cstdint>
#include <cstring>

#include "text/text.h"
#include "utf8_decode.h"

namespace text {
namespace {

using detail::decode_at;
using detail::Step;

// The end of the run of ASCII bytes starting at `at`.
std::size_t skip_ascii(std::string_view bytes, std::size_t at) {
  constexpr std::uint64_t high_bits = 0x8080808080808080u;
  while (at + 8 <= bytes.size()) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    if (word & high_bits) break;
    at += 8;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

// The end of the longest valid prefix of bytes[at..]: where decoding fails, or the end.
std::size_t skip_valid(std::string_view bytes, std::size_t at) {
  for (;;) {
    at = skip_ascii(bytes, at);
    if (at == bytes.size()) return at;
    const Step step = decode_at(bytes, at);
    if (!step.valid) return at;
    at += step.length;
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  return skip_valid(bytes, 0) == bytes.size();
}

std::string utf8_lossy(std::string_view bytes) {
  std::size_t at = skip_valid(bytes, 0);
  if (at == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  out.append(bytes.substr(0, at));
  while (at < bytes.size()) {
    const Step bad = decode_at(bytes, at);
    out.append("\xEF\xBF\xBD");  // U+FFFD for the maximal invalid subpart
    at += bad.length;
    const std::size_t end = skip_valid(bytes, at);
    out.append(bytes.substr(at, end - at));
    at = end;
  }
  return out;
}

}  // namespace text
