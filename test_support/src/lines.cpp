/*
 * Cuts text at line breaks; the variant for text-mode output reuses the plain split and then trims
 * each line.
 */
#include "test_support/lines.h"

namespace test_support {

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    result.emplace_back(text.substr(start, end - start));
    // Steps past the break. "a\n" leaves start at the text's size, so no empty line follows, while
    // "a\n\nb" gives "a", "" and "b".
    start = end + 1;
  }
  return result;
}

std::vector<std::string> lines_dropping_cr(std::string_view text) {
  std::vector<std::string> result = lines(text);
  for (std::string& line : result) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return result;
}

}  // namespace test_support
