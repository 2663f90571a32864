/*
 * Turns a path absolute, then prefixes it by its leading characters alone, so the prefixing step
 * needs the first step's output.
 */
#include "win_paths.h"

#include <windows.h>

#include "win_error.h"

namespace platform::win {

std::wstring full_path(const std::wstring& path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) throw_last_error();
    // Success excludes the NUL from `length`, so it is strictly smaller than the buffer.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);  // too small: `length` counts the terminating NUL
  }
}

std::wstring extended_length_path(const std::wstring& absolute) {
  if (absolute.starts_with(LR"(\\?\)")) return absolute;
  // Must follow the check above, since "\\?\" also starts with two backslashes.
  if (absolute.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + absolute.substr(2);
  return LR"(\\?\)" + absolute;
}

}  // namespace platform::win
