// Standard streams and the console on POSIX. Only POSIX code belongs here; platform/windows/
// mirrors it.

#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace platform {

base::Result<void, std::error_code> write_stream(Stream stream, std::string_view bytes) {
  const int fd = stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(std::error_code(errno, std::system_category()));
    }
    if (n == 0) return base::fail(std::make_error_code(std::errc::io_error));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

bool stdout_is_console() {
  return ::isatty(STDOUT_FILENO) == 1;
}

std::optional<std::uint16_t> console_text_attributes() {
  return std::nullopt;
}

void set_console_text_attribute(std::uint16_t) {}

}  // namespace platform
