// Windows only: converting and completing paths for the file API.

#include "windows/paths.h"

#include <windows.h>

#include "windows/error.h"
#include "windows/wide.h"

namespace platform::win {

base::Result<std::wstring, std::error_code> full_path(const std::wstring& path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return failed();
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);  // too small: `length` counts the terminating NUL
  }
}

std::wstring extended_length_path(const std::wstring& absolute) {
  if (absolute.starts_with(LR"(\\?\)") || absolute.starts_with(LR"(\\.\)")) return absolute;
  if (absolute.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + absolute.substr(2);
  return LR"(\\?\)" + absolute;
}

base::Result<std::wstring, std::error_code> os_path(std::string_view utf8) {
  if (utf8.empty()) return base::fail(windows_error(ERROR_PATH_NOT_FOUND));
  if (utf8.find('\0') != std::string_view::npos)
    return base::fail(windows_error(ERROR_INVALID_NAME));
  const std::optional<std::wstring> wide = to_wide(utf8);
  if (!wide) return base::fail(windows_error(ERROR_NO_UNICODE_TRANSLATION));
  // A "\\?\" path is taken literally by the system; folding it would change what it names.
  if (wide->starts_with(LR"(\\?\)")) return *wide;
  auto absolute = full_path(*wide);
  if (!absolute) return absolute;
  return extended_length_path(*absolute);
}

base::Result<std::string, std::error_code> utf8_path(std::wstring_view wide) {
  if (wide.starts_with(LR"(\\?\UNC\)")) {
    std::wstring unc = LR"(\\)";
    unc.append(wide.substr(8));
    return utf8_path(unc);
  }
  // Only a drive path loses its prefix: "\\?\Volume{...}\" has no other form.
  if (wide.starts_with(LR"(\\?\)") && wide.size() >= 6 && wide[5] == L':') wide.remove_prefix(4);
  std::optional<std::string> utf8 = from_wide(wide);
  if (!utf8) return base::fail(windows_error(ERROR_NO_UNICODE_TRANSLATION));
  return *std::move(utf8);
}

}  // namespace platform::win
