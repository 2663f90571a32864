// Trimming Unicode White_Space.

#include <optional>

#include "text/text.h"
#include "utf8_decode.h"

namespace text {
namespace {

using detail::decode_at;
using detail::Step;

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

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

}  // namespace text
