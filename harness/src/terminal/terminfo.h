#pragma once
// A terminal description as read from a compiled terminfo file, and where that file is found.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "setting_table.h"

namespace harness::terminal {

struct TerminalDescription {
  std::vector<std::string> names;
  // Only capabilities that are present: absent and cancelled ones are left out.
  std::map<std::string, bool, std::less<>> booleans;
  std::map<std::string, std::int32_t, std::less<>> numbers;
  std::map<std::string, std::string, std::less<>> strings;
};

// Why a file gives no description.
enum class TerminfoError {
  unreadable,      // missing, not a regular file (a FIFO, a directory, a device), or unreadable
  too_large,       // far larger than any real description
  unknown_format,  // neither of the two magic numbers
  truncated,       // a section reaches past the end of the bytes
  invalid,         // a negative count, or a value or offset that fits no slot
};

// Parses a compiled terminfo file, legacy (magic 0432, 16-bit numbers) or extended-number (magic
// 01036, 32-bit numbers), with ncurses-style extended capabilities when present. Anything that
// does not fit together is rejected; no byte outside `bytes` is ever read.
base::Result<TerminalDescription, TerminfoError> parse_terminfo(std::string_view bytes);

// Reads and parses the file at `path`, which must be a regular file: nothing else is opened.
base::Result<TerminalDescription, TerminfoError> read_terminfo_file(const std::string& path);

// The description used for a mintty console without a terminfo file: "cygwin", 8 colours.
TerminalDescription cygwin_description();

// The directories searched for a compiled description, in order.
std::vector<std::string> terminfo_directories(const EnvReader& env);

// The description named by TERM, looked up in terminfo_directories; nullopt when TERM is unset or
// empty, names no file, or the first file found is rejected.
std::optional<TerminalDescription> find_description(const EnvReader& env);

}  // namespace harness::terminal
