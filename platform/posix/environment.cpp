// The environment on POSIX. Only POSIX code belongs here; platform/windows/ mirrors it.

#include <cstdlib>

#include "platform/platform.h"
#include "text/text.h"

namespace platform {

std::optional<std::string> env_var(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !text::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace platform
