#pragma once
// Agent ids become directory names under the data directory, so every id is checked here
// before it is joined onto any path.

#include <optional>
#include <string>
#include <string_view>

namespace kelda {

// Why `id` is not a usable agent id, or nothing when it is one.
std::optional<std::string> agent_id_problem(std::string_view id);

inline bool is_valid_agent_id(std::string_view id) {
  return !agent_id_problem(id).has_value();
}

// `text` with control and non-ASCII bytes written as \xNN, safe to echo into a terminal.
std::string printable(std::string_view text);

}  // namespace kelda
