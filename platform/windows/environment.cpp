// Windows only: the environment of this process.

#include <windows.h>

#include "platform/platform.h"
#include "windows/wide.h"

namespace platform {

base::Result<std::optional<std::string>, NotText> read_env(const std::string& name) {
  // A name no variable can have is unset.
  if (name.find('\0') != std::string::npos) return std::optional<std::string>();
  const std::optional<std::wstring> wide_name = win::to_wide(name);
  if (!wide_name) return std::optional<std::string>();
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero is also the length of an empty value; only the error code tells them apart.
      if (GetLastError() != ERROR_SUCCESS) return std::optional<std::string>();
      value.clear();
      break;
    }
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // too small (the value may grow between calls): try again
  }
  std::optional<std::string> text = win::from_wide(value);
  if (!text) return base::fail(NotText{});
  return text;
}

}  // namespace platform
