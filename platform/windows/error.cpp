// Windows only: the error category of Windows error codes.

#include "windows/error.h"

#include <windows.h>

#include <string>

#include "windows/utf16.h"

namespace platform::win {
namespace {

// The system's text ends in a full stop and CR LF; both are trimmed so that the text reads well
// after "message: ". An ellipsis or a text that is only a full stop is left alone.
std::string trim_message(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.size() > 1 && text.back() == '.' && text[text.size() - 2] != '.') text.pop_back();
  return text;
}

class WindowsCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int ev) const override {
    wchar_t* buffer = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(ev), 0,
                                        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
      return "unknown error " + std::to_string(static_cast<DWORD>(ev));
    }
    std::u16string text(buffer, buffer + length);
    LocalFree(buffer);
    return trim_message(utf16_to_utf8_lossy(text));
  }

  std::error_condition default_error_condition(int ev) const noexcept override {
    // The standard library's system category knows how Windows codes map to std::errc; a code
    // without such a match stays a condition of this category.
    const std::error_condition generic = std::system_category().default_error_condition(ev);
    if (generic.category() == std::generic_category()) return generic;
    return {ev, *this};
  }
};

}  // namespace

const std::error_category& windows_category() noexcept {
  static const WindowsCategory category;
  return category;
}

std::error_code windows_error(std::uint32_t code) noexcept {
  return {static_cast<int>(code), windows_category()};
}

std::error_code last_error() noexcept {
  return windows_error(GetLastError());
}

base::Failure<std::error_code> failed() {
  return base::fail(last_error());
}

void throw_last_error() {
  throw std::system_error(last_error());
}

}  // namespace platform::win
