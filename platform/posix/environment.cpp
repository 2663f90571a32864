// The environment on POSIX. Only POSIX code belongs here; platform/windows/ mirrors it.

#include <cstdlib>

#include "platform/platform.h"
#include "text/text.h"

namespace platform {

base::Result<std::optional<std::string>, NotText> read_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::optional<std::string>();
  if (!text::is_valid_utf8(value)) return base::fail(NotText{});
  return std::optional<std::string>(value);
}

}  // namespace platform
