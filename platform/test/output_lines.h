#pragma once
// Splitting a child's captured output into lines, for the process tests.

#include <string>
#include <string_view>
#include <vector>

namespace platform_test {

// Lines of the output; a "\r" before a line break is dropped, as text-mode output adds it.
inline std::vector<std::string> lines(std::string_view output) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string line(output.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.push_back(line);
    start = end + 1;
  }
  return result;
}

}  // namespace platform_test
