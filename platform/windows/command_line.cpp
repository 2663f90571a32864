// Windows rules, no OS calls: built and tested on every OS.

#include "windows/command_line.h"

#include <algorithm>

namespace platform::win {
namespace {

bool needs_quotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

// The uppercase form Windows compares variable names by. Its table covers all of Unicode; names
// are ASCII in practice, so ASCII and Latin-1 are folded and other units compare as they are.
char16_t upper(char16_t u) {
  if (u >= u'a' && u <= u'z') return static_cast<char16_t>(u - 0x20);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char16_t>(u - 0x20);
  if (u == 0xFF) return 0x178;
  return u;
}

int compare_names(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = upper(a[i]), y = upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The name of a "NAME=value" entry. The search starts after the first unit so that the hidden
// per-drive entries ("=C:=C:\dir") are named "=C:".
std::u16string_view entry_name(std::u16string_view entry) {
  const std::size_t eq = entry.find(u'=', 1);
  return eq == std::u16string_view::npos ? entry : entry.substr(0, eq);
}

}  // namespace

std::string quote_argument(std::string_view arg) {
  if (!needs_quotes(arg)) return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each must be doubled, and the
    // quote itself escaped with one more.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote follows, so trailing backslashes are doubled too.
  out.append(2 * backslashes, '\\');
  out.push_back('"');
  return out;
}

std::string quote_program(std::string_view program) {
  std::string quoted;
  quoted.reserve(program.size() + 2);
  quoted.push_back('"');
  quoted.append(program);
  quoted.push_back('"');
  return quoted;
}

std::string build_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quote_program(program);
  for (const std::string& arg : args) {
    line.push_back(' ');
    line += quote_argument(arg);
  }
  return line;
}

bool is_valid_env_name(std::u16string_view name) {
  return !name.empty() && name.find_first_of(std::u16string_view(u"=\0", 2)) == name.npos;
}

std::vector<std::u16string> sorted_environment(std::vector<std::u16string> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return compare_names(entry_name(a), entry_name(b)) < 0;
  });
  return entries;
}

std::u16string build_environment_block(
    const std::vector<std::u16string>& sorted,
    const std::vector<std::pair<std::u16string, std::u16string>>& overrides) {
  // The overrides that count, of two with the same name the later, in name order.
  struct Added {
    std::u16string_view name;
    std::u16string entry;
  };
  std::vector<Added> added;
  added.reserve(overrides.size());
  std::size_t size = 2;
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    const auto& [name, value] = overrides[i];
    const bool superseded =
        std::any_of(overrides.begin() + i + 1, overrides.end(),
                    [&](const auto& o) { return compare_names(name, o.first) == 0; });
    if (superseded) continue;
    std::u16string entry = name;
    entry.push_back(u'=');
    entry.append(value);
    size += entry.size() + 1;
    added.push_back({name, std::move(entry)});
  }
  std::sort(added.begin(), added.end(),
            [](const Added& a, const Added& b) { return compare_names(a.name, b.name) < 0; });
  for (const std::u16string& entry : sorted) size += entry.size() + 1;

  std::u16string block;
  block.reserve(size);
  const auto append = [&block](std::u16string_view entry) {
    block.append(entry);
    block.push_back(u'\0');
  };
  // Both lists are in name order: merged, an inherited entry that an override replaces is left out.
  std::size_t next = 0;
  for (const std::u16string& entry : sorted) {
    const std::u16string_view name = entry_name(entry);
    while (next < added.size() && compare_names(added[next].name, name) < 0) {
      append(added[next++].entry);
    }
    if (next < added.size() && compare_names(added[next].name, name) == 0) continue;
    append(entry);
  }
  for (; next < added.size(); ++next) append(added[next].entry);
  // An empty block still needs two NULs.
  if (block.empty()) block.push_back(u'\0');
  block.push_back(u'\0');
  return block;
}

std::vector<std::u16string> split_environment_block(const char16_t* block) {
  std::vector<std::u16string> entries;
  while (*block != u'\0') {
    std::u16string entry(block);
    block += entry.size() + 1;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace platform::win
