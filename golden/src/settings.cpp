// Reading the golden workflow's settings.

#include "golden/settings.h"

#include "platform/platform.h"

namespace golden {

namespace {

bool enabled(const char* name) {
  return platform::env_var(name).value_or(std::string()) == "1";
}

std::optional<std::string> artifacts_root() {
  for (const char* name : {"GOLDEN_LIVE_ARTIFACTS", "TEST_UNDECLARED_OUTPUTS_DIR"}) {
    if (auto value = platform::env_var(name); value && !value->empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

const Settings& settings() {
  // The environment does not change during a run; this is read once, on first use.
  static const Settings read{.diff = enabled("GOLDEN_LIVE_DIFF"),
                             .bless = enabled("GOLDEN_LIVE_BLESS"),
                             .artifacts = artifacts_root()};
  return read;
}

}  // namespace golden
