/*
 * Each helper passes its arguments to the platform library, whose result holds either a value or
 * an error code, and turns the error into a std::system_error that says what failed.
 */
#include "test_support/files.h"

#include <algorithm>
#include <system_error>

namespace test_support {

namespace {

// The platform takes UTF-8 paths everywhere.
std::string utf8(const std::filesystem::path& path) {
  // u8string() holds char8_t, which does not convert to std::string, so the bytes are copied one
  // by one, unchanged.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

platform::TempDir temp_dir(std::string_view prefix, std::string_view parent) {
  auto made = platform::TempDir::create(prefix, parent);
  if (!made) {
    throw std::system_error(made.error(),
                            "cannot make a temporary directory " + std::string(prefix));
  }
  return std::move(made).value();
}

std::string read_file(const std::filesystem::path& path) {
  auto read = platform::read_file(utf8(path));
  if (!read) throw std::system_error(read.error(), "cannot read " + utf8(path));
  return std::move(read).value();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto written = platform::write_file(utf8(path), bytes);
  if (!written) throw std::system_error(written.error(), "cannot write " + utf8(path));
}

std::vector<std::string> entry_names(const std::filesystem::path& dir) {
  auto names = platform::directory_entries(utf8(dir));
  if (!names) throw std::system_error(names.error(), "cannot list " + utf8(dir));
  // Sorted in place before the move below, by byte value: "B" comes before "a", and an empty
  // directory gives an empty vector.
  std::sort(names->begin(), names->end());
  return std::move(names).value();
}

}  // namespace test_support
