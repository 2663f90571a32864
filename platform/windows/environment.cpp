// Windows only: the environment of this process.

#include <windows.h>

#include "platform/platform.h"
#include "windows/wide.h"

namespace platform {

std::optional<std::string> env_var(const std::string& name) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  const std::optional<std::wstring> wide_name = win::to_wide(name);
  if (!wide_name) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero is also the length of an empty value; only the error code tells them apart.
      if (GetLastError() != ERROR_SUCCESS) return std::nullopt;
      value.clear();
      break;
    }
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // too small (the value may grow between calls): try again
  }
  return win::from_wide(value);
}

}  // namespace platform
