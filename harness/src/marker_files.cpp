/*
 * Creates and removes files named by UTF-8 paths, returning failures as messages instead of
 * throwing them for the file operation itself.
 */
#include "marker_files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace harness {
namespace {

// A path built from char8_t is read as UTF-8 on every platform; plain char would use the native
// encoding, which on Windows may differ.
std::filesystem::path utf8_path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

base::Result<void, std::string> touch_file(const std::string& path) {
  // Append mode creates a missing file but leaves the contents of an existing one alone.
  std::ofstream file(utf8_path(path), std::ios::binary | std::ios::app);
  if (!file.is_open()) return base::fail(std::string("cannot create the file"));
  return {};
}

base::Result<void, std::string> remove_file(const std::string& path) {
  std::error_code error;
  // A file that does not exist sets no error, so removing it twice succeeds.
  std::filesystem::remove(utf8_path(path), error);
  if (error) return base::fail(error.message());
  return {};
}

}  // namespace harness
