// Windows only: the standard streams and the console.

#include <windows.h>

#include <algorithm>

#include "platform/platform.h"
#include "windows/error.h"
#include "windows/utf16.h"

namespace platform {
namespace {

// Writes UTF-8 bytes to standard output or standard error, and reads or sets the console's text
// attributes. Each call fetches the handle again and keeps no state. A write goes to a console as
// UTF-16 and to anything else as unchanged bytes; both paths loop until all is written or a call
// fails.
HANDLE std_handle(Stream stream) {
  return GetStdHandle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// GetConsoleMode succeeds only on console handles, so its success is the test and the mode itself
// is dropped.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// A console shows UTF-16; writing UTF-8 bytes would show them in the console's code page.
base::Result<void, std::error_code> write_console(HANDLE console, std::string_view bytes) {
  const std::u16string text = win::utf8_to_utf16_lossy(bytes);
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t count = std::min<std::size_t>(text.size() - done, 8192);
    // Never split a surrogate pair between two calls.
    if (done + count < text.size() && text[done + count - 1] >= 0xD800 &&
        text[done + count - 1] <= 0xDBFF) {
      // Text remains past this chunk, so count was 8192 and becomes 8191, never zero; the pair
      // opens the next call.
      --count;
    }
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data() + done, static_cast<DWORD>(count), &written, nullptr)) {
      return win::failed();
    }
    if (written == 0) return base::fail(win::windows_error(ERROR_WRITE_FAULT));  // no progress
    done += written;
  }
  return {};
}

base::Result<void, std::error_code> write_handle(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so a larger size must be capped before the cast; 3 GiB takes
    // at least three rounds.
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), count, &written, nullptr)) return win::failed();
    if (written == 0) return base::fail(win::windows_error(ERROR_WRITE_FAULT));  // no progress
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace

base::Result<void, std::error_code> write_stream(Stream stream, std::string_view bytes) {
  const HANDLE handle = std_handle(stream);
  // GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE when it
  // fails.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return base::fail(win::windows_error(ERROR_INVALID_HANDLE));
  }
  // Each call is converted on its own: on a console, a character split between two calls comes out
  // as U+FFFD.
  return is_console(handle) ? write_console(handle, bytes) : write_handle(handle, bytes);
}

bool stdout_is_console() {
  return is_console(std_handle(Stream::out));
}

std::optional<std::uint16_t> console_text_attributes() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  // Fails when standard output is redirected, so callers then get nullopt.
  if (!GetConsoleScreenBufferInfo(std_handle(Stream::out), &info)) return std::nullopt;
  return info.wAttributes;
}

void set_console_text_attribute(std::uint16_t attribute) {
  SetConsoleTextAttribute(std_handle(Stream::out), attribute);
}

}  // namespace platform
