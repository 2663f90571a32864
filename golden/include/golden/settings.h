#pragma once
// The golden workflow's settings, read once from the environment. All are off by default.

#include <optional>
#include <string>

namespace golden {

struct Settings {
  bool diff = false;   // GOLDEN_LIVE_DIFF=1: a failed golden stdout comparison prints a line diff
  bool bless = false;  // GOLDEN_LIVE_BLESS=1: golden files are rewritten from received output
  // Where failed cases leave their artifacts: GOLDEN_LIVE_ARTIFACTS, else Bazel's
  // TEST_UNDECLARED_OUTPUTS_DIR; unset (or set empty): nowhere.
  std::optional<std::string> artifacts{};
};

const Settings& settings();

}  // namespace golden
