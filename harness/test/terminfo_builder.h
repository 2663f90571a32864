/*
 * Lays out a compiled terminfo file in memory from a description that a test fills in. The setters
 * turn capability names into positions in the known name tables and grow the entry to fit;
 * compile() then writes the header, names, booleans, numbers, string offsets and string table,
 * followed by the extended section if there is one. Little is checked on the way, so a test can
 * store odd values on purpose. Tests that patch a single string offset find it through
 * string_offsets_position(), which must follow the same layout as compile().
 */
#pragma once
// Builds compiled terminfo files byte by byte, for tests of the reader.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "terminal/capability_names.h"

namespace harness::terminal::testing {

struct ExtendedCaps {
  std::vector<std::pair<std::string, std::uint8_t>> booleans;
  std::vector<std::pair<std::string, std::int32_t>> numbers;
  std::vector<std::pair<std::string, std::optional<std::string>>> strings;  // nullopt: absent
};

struct CompiledEntry {
  bool wide_numbers = false;  // magic 01036 with 32-bit numbers instead of 0432 with 16-bit
  std::string names = "test|a test terminal";
  std::vector<std::uint8_t> booleans;          // raw bytes: 1 set, 0 unset, 0xFE cancelled
  std::vector<std::int32_t> numbers;           // -1 absent, -2 cancelled
  std::map<std::size_t, std::string> strings;  // by index; the others are absent
  std::vector<std::size_t> cancelled_strings;  // indexes stored as -2
  std::size_t string_count = 0;                // at least one past the highest index used
  std::optional<ExtendedCaps> extended;
};

// An unknown name gives names.size(), one past the table, and no error. Callers must pass a name
// that the table holds.
inline std::size_t index_of(std::span<const std::string_view> names, std::string_view name) {
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

inline void set_boolean(CompiledEntry& e, std::string_view name, std::uint8_t value = 1) {
  std::size_t i = index_of(boolean_names(), name);
  // Slots skipped over are filled with 0, unset. set_number does the same with -1, absent.
  if (e.booleans.size() <= i) e.booleans.resize(i + 1, 0);
  e.booleans[i] = value;
}

inline void set_number(CompiledEntry& e, std::string_view name, std::int32_t value) {
  std::size_t i = index_of(number_names(), name);
  if (e.numbers.size() <= i) e.numbers.resize(i + 1, -1);
  e.numbers[i] = value;
}

inline void set_string(CompiledEntry& e, std::string_view name, std::string value) {
  std::size_t i = index_of(string_names(), name);
  e.strings[i] = std::move(value);
  // compile() sizes its offset list by this count and indexes it unchecked. Entries put directly
  // into strings or cancelled_strings don't raise it, so their caller must see to that.
  e.string_count = std::max(e.string_count, i + 1);
}

// Low byte first, whatever the host's byte order. Negative values come out in two's complement: -2
// is FE FF.
inline void put16(std::string& out, std::int32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// The low half goes first, then the high half, so 0x1000000 is written as 00 00 00 01. A negative
// number keeps its sign in the high half.
inline void put_number(std::string& out, std::int32_t v, bool wide) {
  put16(out, v);
  if (wide) put16(out, v >> 16);
}

// Where the string offsets start in compile(e).
inline std::size_t string_offsets_position(const CompiledEntry& e) {
  // The header is six 16-bit fields, 12 bytes, and the names carry a terminator. The next line
  // adds the pad byte that compile() writes when the numbers would start at an odd position.
  std::size_t pos = 12 + e.names.size() + 1 + e.booleans.size();
  pos += pos % 2;
  return pos + e.numbers.size() * (e.wide_numbers ? 4 : 2);
}

inline std::string compile(const CompiledEntry& e) {
  std::string table;
  std::vector<std::int32_t> offsets(e.string_count, -1);
  for (const auto& [i, value] : e.strings) {
    // Offsets count from the start of the string table, not of the file.
    offsets[i] = static_cast<std::int32_t>(table.size());
    table += value;
    table += '\0';
  }
  // Done after the values, so an index that is in both lists ends up cancelled.
  for (std::size_t i : e.cancelled_strings) offsets[i] = -2;

  std::string out;
  put16(out, e.wide_numbers ? 01036 : 0432);
  put16(out, static_cast<std::int32_t>(e.names.size() + 1));
  put16(out, static_cast<std::int32_t>(e.booleans.size()));
  put16(out, static_cast<std::int32_t>(e.numbers.size()));
  put16(out, static_cast<std::int32_t>(offsets.size()));
  put16(out, static_cast<std::int32_t>(table.size()));
  out += e.names;
  out += '\0';
  for (std::uint8_t b : e.booleans) out += static_cast<char>(b);
  if (out.size() % 2 != 0) out += '\0';
  for (std::int32_t n : e.numbers) put_number(out, n, e.wide_numbers);
  for (std::int32_t o : offsets) put16(out, o);
  out += table;
  if (!e.extended) return out;

  const ExtendedCaps& x = *e.extended;
  // The extended section also has to start at an even position; this pad byte is written only when
  // it follows.
  if (out.size() % 2 != 0) out += '\0';
  std::string values;
  std::vector<std::int32_t> value_offsets;
  std::size_t present = 0;
  for (const auto& [name, value] : x.strings) {
    if (!value) {
      // An absent string takes no room among the values but keeps its offset slot and its name, so
      // that later strings still pair up with theirs.
      value_offsets.push_back(-1);
      continue;
    }
    value_offsets.push_back(static_cast<std::int32_t>(values.size()));
    values += *value;
    values += '\0';
    ++present;
  }
  std::string names;
  std::vector<std::int32_t> name_offsets;
  auto add_name = [&](const std::string& name) {
    // Name offsets count from the start of the names, not of the values before them. Names go in
    // as booleans, numbers, strings, the order in which the reader matches them to values.
    name_offsets.push_back(static_cast<std::int32_t>(names.size()));
    names += name;
    names += '\0';
  };
  for (const auto& b : x.booleans) add_name(b.first);
  for (const auto& n : x.numbers) add_name(n.first);
  for (const auto& s : x.strings) add_name(s.first);

  put16(out, static_cast<std::int32_t>(x.booleans.size()));
  put16(out, static_cast<std::int32_t>(x.numbers.size()));
  put16(out, static_cast<std::int32_t>(x.strings.size()));
  // Counts the strings that really are in the table: values present plus one name per capability.
  // Absent values are left out here, though their -1 offsets are written below.
  put16(out, static_cast<std::int32_t>(present + name_offsets.size()));
  put16(out, static_cast<std::int32_t>(values.size() + names.size()));
  for (const auto& b : x.booleans) out += static_cast<char>(b.second);
  if (out.size() % 2 != 0) out += '\0';
  for (const auto& n : x.numbers) put_number(out, n.second, e.wide_numbers);
  for (std::int32_t o : value_offsets) put16(out, o);
  for (std::int32_t o : name_offsets) put16(out, o);
  out += values;
  out += names;
  return out;
}

}  // namespace harness::terminal::testing
