#pragma once
// Whole-file reads and writes with errors as values, so commands can report them plainly.

#include <filesystem>
#include <optional>
#include <string>

namespace kelda {

namespace fs = std::filesystem;

struct FileRead {
  std::optional<std::string> bytes;  // nothing when the file could not be read
  std::string error;                 // why, when it could not
};

FileRead read_file(const fs::path& path);

// Writes `bytes` to `path` through a temporary file in the same directory and a rename, so a
// reader never sees half a file. Creates missing parent directories. Returns an error text, or
// an empty one on success.
std::string write_file_replacing(const fs::path& path, const std::string& bytes);

}  // namespace kelda
