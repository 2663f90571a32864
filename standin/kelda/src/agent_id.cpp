/*
 * Decides whether a string can serve as an agent id, and makes arbitrary text printable for
 * messages. The checks run in a fixed order and the first that fails supplies the reason, so an
 * empty result means that all of them passed. A refused id can still hold control or non-ASCII
 * bytes, which is why callers echo it through the escaping function.
 */
#include "agent_id.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace kelda {
namespace {

constexpr std::size_t max_id_length = 64;

bool is_id_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  // isalnum follows the C locale; the bound keeps bytes from 0x80 up out whatever the locale says.
  return (u < 0x80 && std::isalnum(u)) || c == '-' || c == '_' || c == '.';
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return out;
}

// Windows opens a device, not a file, for these names, with or without an extension.
bool is_device_name(std::string_view id) {
  static constexpr std::array<std::string_view, 22> devices = {
      "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
      "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  // Only the part before the first dot counts: "NUL.txt" gives "nul" and matches, "null" does not.
  // Without a dot, find returns npos and substr keeps the whole id.
  const std::string stem = lower_ascii(id.substr(0, id.find('.')));
  return std::find(devices.begin(), devices.end(), stem) != devices.end();
}

}  // namespace

std::optional<std::string> agent_id_problem(std::string_view id) {
  if (id.empty()) return "the id is empty";
  if (id.size() > max_id_length) return "the id is longer than 64 characters";
  for (char c : id) {
    // Separators and NUL would fail is_id_char as well; testing them first gives a more exact
    // reason.
    if (c == '/' || c == '\\') return "the id contains a path separator";
    if (c == '\0') return "the id contains a NUL character";
    if (!is_id_char(c)) return "the id may hold only letters, digits, '-', '_' and '.'";
  }
  if (id.find("..") != std::string_view::npos) return "the id contains '..'";
  if (id.front() == '.') return "the id starts with '.'";
  if (id.front() == '-') return "the id starts with '-'";
  if (id.back() == '.') return "the id ends with '.'";
  if (is_device_name(id)) return "the id is a reserved device name";
  return std::nullopt;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) {
      // Four characters and the terminator: byte 0x1b becomes \x1b.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kelda
