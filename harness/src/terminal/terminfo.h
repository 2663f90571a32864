#pragma once
// A terminal description as read from a compiled terminfo file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness::terminal {

struct TerminalDescription {
  std::vector<std::string> names;
  // Only capabilities that are present: absent and cancelled ones are left out.
  std::map<std::string, bool, std::less<>> booleans;
  std::map<std::string, std::int32_t, std::less<>> numbers;
  std::map<std::string, std::string, std::less<>> strings;
};

// Parses a compiled terminfo file, legacy (magic 0432, 16-bit numbers) or extended-number (magic
// 01036, 32-bit numbers), with ncurses-style extended capabilities when present. Anything that
// does not fit together gives nullopt; no byte outside `bytes` is ever read.
std::optional<TerminalDescription> parse_terminfo(std::string_view bytes);

// Reads and parses the file at `path`; nullopt when it is not a regular file, cannot be read or
// is rejected.
std::optional<TerminalDescription> read_terminfo_file(const std::string& path);

// The description used for a mintty console without a terminfo file: "cygwin", 8 colours.
TerminalDescription cygwin_description();

}  // namespace harness::terminal
