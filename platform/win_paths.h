#pragma once
// Windows path helpers shared by the process and file-system code.

#include <string>

namespace platform::win {

// The absolute form of `path`, resolved against this process's working directory
// (GetFullPathNameW: "/" becomes "\", "." and ".." are folded). Throws std::system_error.
std::wstring full_path(const std::wstring& path);

// An absolute path in the "\\?\" form that lifts the MAX_PATH limit; UNC paths become
// "\\?\UNC\server\share\...". Paths already in that form are returned unchanged.
std::wstring extended_length_path(const std::wstring& absolute);

}  // namespace platform::win
