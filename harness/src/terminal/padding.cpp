// Padding marks ask for delays on slow terminals; without delay characters they vanish.

#include "terminal/parameters.h"

namespace harness::terminal {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the padding mark starting at `at` (which holds "$<"), or 0 when there is none.
std::size_t padding_length(std::string_view text, std::size_t at) {
  std::size_t i = at + 2;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  while (i < text.size() && (text[i] == '*' || text[i] == '/')) ++i;
  if (digits == 0 || i >= text.size() || text[i] != '>') return 0;
  return i + 1 - at;
}

}  // namespace

std::string strip_padding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "$<") == 0) {
      if (std::size_t n = padding_length(text, i)) {
        i += n;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace harness::terminal
