// Compiled terminfo files: the reader, and the search for the file that TERM names. Every read
// goes through a bounds-checked cursor, so a truncated or corrupt file is rejected instead of being
// read past its end.

#include "terminal/terminfo.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "terminal/capability_names.h"

namespace harness::terminal {
namespace {

constexpr std::uint16_t kLegacyMagic = 0432;  // numbers are 16-bit
constexpr std::uint16_t kWideMagic = 01036;   // numbers are 32-bit
// Real descriptions are a few kilobytes; anything this large is not one.
constexpr std::size_t kMaxFileSize = 1 << 20;

struct Cursor {
  std::string_view bytes;
  std::size_t pos = 0;
};

std::optional<std::string_view> take(Cursor& c, std::size_t n) {
  if (n > c.bytes.size() - c.pos) return std::nullopt;
  std::string_view out = c.bytes.substr(c.pos, n);
  c.pos += n;
  return out;
}

// Sections after the names start on an even offset; the pad byte may be missing at the very end.
bool align_even(Cursor& c) {
  if (c.pos % 2 == 0) return true;
  return take(c, 1).has_value();
}

std::int32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) {
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  if (width == 2) return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  return static_cast<std::int32_t>(v);
}

// Reads `count` little-endian integers of `width` bytes.
std::optional<std::vector<std::int32_t>> take_ints(Cursor& c, std::size_t count,
                                                   std::size_t width) {
  auto raw = take(c, count * width);
  if (!raw) return std::nullopt;
  std::vector<std::int32_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = little_endian(*raw, i * width, width);
  return out;
}

// A header count: negative values do not describe a section.
std::optional<std::size_t> count_of(std::int32_t v) {
  if (v < 0) return std::nullopt;
  return static_cast<std::size_t>(v);
}

constexpr std::int32_t kAbsent = -1;
constexpr std::int32_t kCancelled = -2;

enum class Slot { absent, present, invalid };

// A step of the parse that either fits or says why not.
using Checked = base::Result<void, TerminfoError>;

// A string value at `offset` in `table`: NUL-terminated inside the table.
std::optional<std::string_view> string_at(std::string_view table, std::int32_t offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return std::nullopt;
  std::size_t end = table.find('\0', static_cast<std::size_t>(offset));
  if (end == std::string_view::npos) return std::nullopt;
  return table.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
}

Slot classify(std::int32_t v) {
  if (v == kAbsent || v == kCancelled) return Slot::absent;
  return v < 0 ? Slot::invalid : Slot::present;
}

std::vector<std::string> split_names(std::string_view section) {
  section = section.substr(0, section.find('\0'));
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = section.find('|', start);
    names.emplace_back(section.substr(start, bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return names;
}

// Stores the values that have a predefined name; extra values past the known names are skipped.
Checked store_predefined(TerminalDescription& d, std::string_view bools,
                         const std::vector<std::int32_t>& nums,
                         const std::vector<std::int32_t>& offsets, std::string_view table) {
  std::span<const std::string_view> bool_names = boolean_names();
  for (std::size_t i = 0; i < bools.size() && i < bool_names.size(); ++i) {
    if (bools[i] == 1) d.booleans.emplace(bool_names[i], true);
  }
  std::span<const std::string_view> num_names = number_names();
  for (std::size_t i = 0; i < nums.size(); ++i) {
    Slot s = classify(nums[i]);
    if (s == Slot::invalid) return base::fail(TerminfoError::invalid);
    if (s == Slot::present && i < num_names.size()) d.numbers.emplace(num_names[i], nums[i]);
  }
  std::span<const std::string_view> str_names = string_names();
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    Slot s = classify(offsets[i]);
    if (s == Slot::invalid) return base::fail(TerminfoError::invalid);
    if (s == Slot::absent) continue;
    auto value = string_at(table, offsets[i]);
    if (!value) return base::fail(TerminfoError::invalid);
    if (i < str_names.size()) d.strings.emplace(str_names[i], *value);
  }
  return {};
}

// The extended part: its own counts, values, and then the names of all its capabilities, stored
// in the string table after the string values. Predefined names keep their predefined values.
Checked parse_extended(Cursor& c, std::size_t width, TerminalDescription& d) {
  auto header = take_ints(c, 5, 2);
  if (!header) return base::fail(TerminfoError::truncated);
  auto bool_count = count_of((*header)[0]);
  auto num_count = count_of((*header)[1]);
  auto str_count = count_of((*header)[2]);
  auto table_size = count_of((*header)[4]);
  if (!bool_count || !num_count || !str_count || !count_of((*header)[3]) || !table_size) {
    return base::fail(TerminfoError::invalid);
  }
  auto bools = take(c, *bool_count);
  if (!bools || !align_even(c)) return base::fail(TerminfoError::truncated);
  auto nums = take_ints(c, *num_count, width);
  std::size_t name_count = *bool_count + *num_count + *str_count;
  auto value_offsets = take_ints(c, *str_count, 2);
  auto name_offsets = nums ? take_ints(c, name_count, 2) : std::nullopt;
  auto table = name_offsets ? take(c, *table_size) : std::nullopt;
  if (!value_offsets || !table) return base::fail(TerminfoError::truncated);

  // The values come first in the table; the names start right after the last value.
  std::vector<std::optional<std::string_view>> values(*str_count);
  std::size_t names_start = 0;
  for (std::size_t i = 0; i < *str_count; ++i) {
    Slot s = classify((*value_offsets)[i]);
    if (s == Slot::invalid) return base::fail(TerminfoError::invalid);
    if (s == Slot::absent) continue;
    values[i] = string_at(*table, (*value_offsets)[i]);
    if (!values[i]) return base::fail(TerminfoError::invalid);
    names_start = std::max(names_start,
                           static_cast<std::size_t>((*value_offsets)[i]) + values[i]->size() + 1);
  }
  std::string_view name_table = table->substr(std::min(names_start, table->size()));
  std::vector<std::string_view> names(name_count);
  for (std::size_t i = 0; i < name_count; ++i) {
    auto name = string_at(name_table, (*name_offsets)[i]);
    if (!name) return base::fail(TerminfoError::invalid);
    names[i] = *name;
  }

  for (std::size_t i = 0; i < *bool_count; ++i) {
    if ((*bools)[i] == 1) d.booleans.emplace(names[i], true);
  }
  for (std::size_t i = 0; i < *num_count; ++i) {
    Slot s = classify((*nums)[i]);
    if (s == Slot::invalid) return base::fail(TerminfoError::invalid);
    if (s == Slot::present) d.numbers.emplace(names[*bool_count + i], (*nums)[i]);
  }
  for (std::size_t i = 0; i < *str_count; ++i) {
    if (values[i]) d.strings.emplace(names[*bool_count + *num_count + i], *values[i]);
  }
  return {};
}

}  // namespace

base::Result<TerminalDescription, TerminfoError> parse_terminfo(std::string_view bytes) {
  Cursor c{bytes};
  auto header = take_ints(c, 6, 2);
  if (!header) return base::fail(TerminfoError::truncated);
  std::size_t width = 0;
  auto magic = static_cast<std::uint16_t>((*header)[0]);
  if (magic == kLegacyMagic) {
    width = 2;
  } else if (magic == kWideMagic) {
    width = 4;
  } else {
    return base::fail(TerminfoError::unknown_format);
  }
  auto names_size = count_of((*header)[1]);
  auto bool_count = count_of((*header)[2]);
  auto num_count = count_of((*header)[3]);
  auto str_count = count_of((*header)[4]);
  auto table_size = count_of((*header)[5]);
  if (!names_size || !bool_count || !num_count || !str_count || !table_size) {
    return base::fail(TerminfoError::invalid);
  }

  auto names = take(c, *names_size);
  auto bools = names ? take(c, *bool_count) : std::nullopt;
  if (!bools || !align_even(c)) return base::fail(TerminfoError::truncated);
  auto nums = take_ints(c, *num_count, width);
  auto offsets = nums ? take_ints(c, *str_count, 2) : std::nullopt;
  auto table = offsets ? take(c, *table_size) : std::nullopt;
  if (!table) return base::fail(TerminfoError::truncated);

  TerminalDescription d;
  d.names = split_names(*names);
  if (Checked stored = store_predefined(d, *bools, *nums, *offsets, *table); !stored) {
    return base::fail(stored.error());
  }

  // A pad byte may follow an odd-sized string table; anything after it is the extended part.
  if (c.pos % 2 != 0 && c.pos < bytes.size()) ++c.pos;
  if (c.pos < bytes.size()) {
    if (Checked extended = parse_extended(c, width, d); !extended) {
      return base::fail(extended.error());
    }
  }
  return d;
}

// Read through the platform: opened without blocking and only when it is a regular file, so a
// FIFO or a device in a description directory never hangs start-up.
base::Result<TerminalDescription, TerminfoError> read_terminfo_file(const std::string& path) {
  base::Result<std::string, std::error_code> bytes = platform::read_file(path);
  if (!bytes) return base::fail(TerminfoError::unreadable);
  if (bytes->size() > kMaxFileSize) return base::fail(TerminfoError::too_large);
  return parse_terminfo(*bytes);
}

namespace {

constexpr const char* kSystemDir = "/usr/share/terminfo";

bool is_directory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string hex_of(unsigned char c) {
  constexpr const char* kDigits = "0123456789abcdef";
  std::string out;
  if (c >= 16) out += kDigits[c >> 4];
  out += kDigits[c & 15];
  return out;
}

}  // namespace

std::vector<std::string> terminfo_directories(const EnvReader& env) {
  std::vector<std::string> dirs;
  if (auto dir = env(kTerminfoVar)) dirs.push_back(*dir);
  if (auto list = env(kTerminfoDirsVar)) {
    std::string_view rest = *list;
    while (true) {
      std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      dirs.emplace_back(entry.empty() ? std::string_view(kSystemDir) : entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    if (auto home = env(kHomeVar)) dirs.push_back(*home + "/.terminfo");
    for (const char* dir :
         {"/etc/terminfo", "/lib/terminfo", kSystemDir, "/boot/system/data/terminfo"}) {
      dirs.emplace_back(dir);
    }
  }
  return dirs;
}

std::optional<TerminalDescription> find_description(const EnvReader& env) {
  std::optional<std::string> term = env(kTermVar);
  // A name with a path separator could reach files outside the description directories.
  if (!term || term->empty() || term->find_first_of("/\\") != std::string::npos || *term == "." ||
      *term == "..") {
    return std::nullopt;
  }
  const auto first = static_cast<unsigned char>((*term)[0]);
  for (const std::string& dir : terminfo_directories(env)) {
    if (!is_directory(dir)) continue;
    for (const std::string& sub : {std::string(1, static_cast<char>(first)), hex_of(first)}) {
      std::string path = dir + "/" + sub + "/" + *term;
      if (!exists(path)) continue;
      base::Result<TerminalDescription, TerminfoError> description = read_terminfo_file(path);
      if (!description) return std::nullopt;
      return std::move(description).value();
    }
  }
  return std::nullopt;
}

}  // namespace harness::terminal
