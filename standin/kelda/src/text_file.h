#pragma once
// Whole-file reads and writes with errors as values, so commands can report them plainly.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace kelda {

namespace fs = std::filesystem;

// Why a file could not be read or written, in words for an error line.
using FileError = std::string;

// The whole content of the file.
base::Result<std::string, FileError> read_file(const fs::path& path);

// Writes `bytes` to `path` through a temporary file in the same directory and a rename, so a
// reader never sees half a file. Creates missing parent directories.
base::Result<void, FileError> write_file_replacing(const fs::path& path, const std::string& bytes);

}  // namespace kelda
