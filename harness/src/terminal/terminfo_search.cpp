// Finding the compiled description that TERM names.

#include <filesystem>
#include <system_error>

#include "terminal/backends.h"

namespace harness::terminal {
namespace {

constexpr const char* kSystemDir = "/usr/share/terminfo";

bool is_directory(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing.
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// No leading zero is written: "x" (0x78) gives "78", byte 0x0a gives "a".
std::string hex_of(unsigned char c) {
  constexpr const char* kDigits = "0123456789abcdef";
  std::string out;
  if (c >= 16) out += kDigits[c >> 4];
  out += kDigits[c & 15];
  return out;
}

}  // namespace

// The order is the priority, since find_description() takes the first match. A set TERMINFO_DIRS
// replaces the home and built-in directories, but not TERMINFO.
std::vector<std::string> terminfo_directories(const EnvReader& env) {
  std::vector<std::string> dirs;
  if (auto dir = env("TERMINFO")) dirs.push_back(*dir);
  if (auto list = env("TERMINFO_DIRS")) {
    std::string_view rest = *list;
    while (true) {
      std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      // An empty entry stands for the system directory: "/a::/b" gives /a, /usr/share/terminfo,
      // /b.
      dirs.emplace_back(entry.empty() ? std::string_view(kSystemDir) : entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    if (auto home = env("HOME")) dirs.push_back(*home + "/.terminfo");
    for (const char* dir :
         {"/etc/terminfo", "/lib/terminfo", kSystemDir, "/boot/system/data/terminfo"}) {
      dirs.emplace_back(dir);
    }
  }
  return dirs;
}

std::optional<TerminalDescription> find_description(const EnvReader& env) {
  std::optional<std::string> term = env("TERM");
  // A name with a path separator could reach files outside the description directories.
  if (!term || term->empty() || term->find_first_of("/\\") != std::string::npos || *term == "." ||
      *term == "..") {
    return std::nullopt;
  }
  // Unsigned, so that hex_of() gets the byte's value from 0 to 255.
  const auto first = static_cast<unsigned char>((*term)[0]);
  for (const std::string& dir : terminfo_directories(env)) {
    if (!is_directory(dir)) continue;
    // Descriptions are filed under their first letter or its hex code: "xterm" is sought as
    // x/xterm, then 78/xterm.
    for (const std::string& sub : {std::string(1, static_cast<char>(first)), hex_of(first)}) {
      std::string path = dir + "/" + sub + "/" + *term;
      if (!exists(path)) continue;
      base::Result<TerminalDescription, TerminfoError> description = read_terminfo_file(path);
      // A file that exists but cannot be parsed ends the search; later directories are not tried.
      if (!description) return std::nullopt;
      return std::move(description).value();
    }
  }
  return std::nullopt;
}

}  // namespace harness::terminal
