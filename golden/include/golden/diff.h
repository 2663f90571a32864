#pragma once
// A unified line diff of two byte texts, meant for people reading a failed golden comparison.

#include <cstddef>
#include <string>
#include <string_view>

namespace golden {

struct DiffOptions {
  std::size_t context = 3;           // unchanged lines shown around each change
  std::size_t max_lines = 200;       // hunk headers and lines shown before the rest is elided
  std::size_t max_line_bytes = 400;  // a longer line is cut and the cut counted
};

// The unified diff turning `expected` into `received`, headed by the two names ("--- name",
// "+++ name"); empty when the texts are equal. Lines are compared with their line feed, so a
// missing final line feed counts as a change ("\ No newline at end of file" follows the line).
// Bytes that are not valid UTF-8 and control characters other than tab are shown escaped
// (\xNN, \r), so that what differs is visible. Every line of the result ends with a line feed.
std::string unified_diff(std::string_view expected, std::string_view received,
                         std::string_view expected_name, std::string_view received_name,
                         const DiffOptions& options = {});

// One line of text as the diff shows it: invalid UTF-8 and control characters escaped.
std::string visible_line(std::string_view bytes);

}  // namespace golden
