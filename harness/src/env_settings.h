#pragma once
// The harness's environment settings. A setting counts only when its variable is present with
// valid text; a malformed value throws FatalError with the message the user sees.

#include <cstdint>
#include <optional>

#include "env.h"
#include "options.h"

namespace harness {

// A switch setting (no-capture, shuffle): on when present with any value but "0".
bool switch_setting(const EnvReader& env, const char* var);

// The shuffle seed setting: a decimal unsigned 64-bit integer.
std::optional<std::uint64_t> shuffle_seed_setting(const EnvReader& env);

// The worker-count setting: a decimal positive integer.
std::optional<std::size_t> worker_count_setting(const EnvReader& env);

// A time threshold setting "WARN,CRITICAL" in milliseconds; `fallback` when absent. Values too
// large for the clock are held at the largest duration the run can measure.
KindThresholds threshold_setting(const EnvReader& env, const char* var, KindThresholds fallback);

}  // namespace harness
