#pragma once
// Temporary directories and whole files for tests; failures throw, so the test fails with the
// reason instead of going on with an empty text.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace test_support {

// A new empty directory `<parent>/<prefix><unique>`, removed with its content when the returned
// object goes; an empty parent means the system's temporary directory.
platform::TempDir temp_dir(std::string_view prefix, std::string_view parent = {});

// Every byte of the file. Throws std::system_error naming the path when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Writes the bytes to the file, replacing it. Throws std::system_error naming the path.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The names of a directory's entries, sorted.
std::vector<std::string> entry_names(const std::filesystem::path& dir);

}  // namespace test_support
