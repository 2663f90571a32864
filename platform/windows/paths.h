#pragma once
// Windows only: the one place where UTF-8 paths become the wide paths the system takes, and back.

#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace platform::win {

// The absolute form of `path`, resolved against this process's working directory
// (GetFullPathNameW: "/" becomes "\", "." and ".." are folded).
base::Result<std::wstring, std::error_code> full_path(const std::wstring& path);

// An absolute path in the "\\?\" form that lifts the MAX_PATH limit; UNC paths become
// "\\?\UNC\server\share\...". Paths already in that form and device paths ("\\.\") are returned
// unchanged.
std::wstring extended_length_path(const std::wstring& absolute);

// A UTF-8 path as the file API takes it: absolute and in the "\\?\" form. A NUL inside, an empty
// path or invalid UTF-8 is an error (no wide form could name the file the caller meant).
base::Result<std::wstring, std::error_code> os_path(std::string_view utf8);

// A path the system gave back, as UTF-8 without the "\\?\" prefix os_path adds. An unpaired
// surrogate (allowed in Windows names, not in UTF-8) is an error.
base::Result<std::string, std::error_code> utf8_path(std::wstring_view wide);

}  // namespace platform::win
