#pragma once
// Splitting captured output into lines.

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The lines of the text, split at "\n"; a final line break ends the last line rather than
// starting an empty one. Every other byte, "\r" included, is kept.
std::vector<std::string> lines(std::string_view text);

// The same, with a "\r" before each line break dropped, as text-mode output adds it on Windows.
std::vector<std::string> lines_dropping_cr(std::string_view text);

}  // namespace test_support
