#include "text/byte_list.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace text {

namespace {

// Every byte value as it follows another in the list, ", " and its decimal digits, padded to
// eight bytes so that it is copied whole and the end advanced by its length.
struct Separated {
  std::array<char, 8> text;
  std::size_t length;
};

constexpr std::array<Separated, 256> make_separated() {
  std::array<Separated, 256> table{};
  for (std::size_t value = 0; value < 256; ++value) {
    Separated& entry = table[value];
    entry.text = {',', ' ', '\0', '\0', '\0', '\0', '\0', '\0'};
    std::size_t at = 2;
    if (value >= 100) entry.text[at++] = char('0' + value / 100);
    if (value >= 10) entry.text[at++] = char('0' + value / 10 % 10);
    entry.text[at++] = char('0' + value % 10);
    entry.length = at;
  }
  return table;
}

constexpr std::array<Separated, 256> kSeparated = make_separated();

// The list is made in a small buffer that stays in the cache and appended from there, a chunk at
// a time: the text of a whole program output is large, and the output string is written once.
constexpr std::size_t kChunk = 16 * 1024;

}  // namespace

std::size_t byte_list_size(std::string_view bytes) {
  if (bytes.empty()) return 2;  // "[]"
  // One digit each, one more from 10 on and another from 100 on; ", " between values.
  std::size_t size = 2 + bytes.size() + 2 * (bytes.size() - 1);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    size += static_cast<std::size_t>(value >= 10) + static_cast<std::size_t>(value >= 100);
  }
  return size;
}

void append_byte_list(std::string& out, std::string_view bytes) {
  char chunk[kChunk + sizeof(Separated::text)];
  std::size_t used = 0;
  chunk[used++] = '[';
  if (!bytes.empty()) {
    // The first value has no separator before it.
    const Separated& first = kSeparated[static_cast<unsigned char>(bytes[0])];
    std::memcpy(chunk + used, first.text.data() + 2, first.text.size() - 2);
    used += first.length - 2;
  }
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    const Separated& entry = kSeparated[static_cast<unsigned char>(bytes[i])];
    std::memcpy(chunk + used, entry.text.data(), entry.text.size());
    used += entry.length;
    if (used >= kChunk) {
      out.append(chunk, used);
      used = 0;
    }
  }
  chunk[used++] = ']';
  out.append(chunk, used);
}

std::string byte_list(std::string_view bytes) {
  std::string text;
  text.reserve(byte_list_size(bytes));
  append_byte_list(text, bytes);
  return text;
}

}  // namespace text
