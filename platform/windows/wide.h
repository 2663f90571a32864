#pragma once
// Windows only: UTF-8 <-> wide strings at the edge of the Windows API, where wchar_t holds UTF-16.

#include <optional>
#include <string>
#include <string_view>

#include "windows/utf16.h"

namespace platform::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide strings are UTF-16");

inline std::optional<std::wstring> to_wide(std::string_view utf8) {
  const std::optional<std::u16string> u = utf8_to_utf16(utf8);
  if (!u) return std::nullopt;
  return std::wstring(u->begin(), u->end());
}

inline std::optional<std::string> from_wide(std::wstring_view wide) {
  return utf16_to_utf8(std::u16string(wide.begin(), wide.end()));
}

inline std::u16string to_u16(std::wstring_view wide) {
  return std::u16string(wide.begin(), wide.end());
}

}  // namespace platform::win
