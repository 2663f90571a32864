#pragma once
// The harness's environment settings, parsed from the snapshot the entry read once. A setting
// counts only when its variable is present with valid text; a malformed value fails with the
// message the user sees (a fatal error of the run).

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "options.h"
#include "setting_table.h"

namespace harness {

template <typename T>
using Setting = base::Result<T, std::string>;

// A switch setting (no-capture, shuffle): on when present with any value but "0".
bool switch_setting(const EnvReader& env, const char* var);

// The shuffle seed setting: a decimal unsigned 64-bit integer.
Setting<std::optional<std::uint64_t>> shuffle_seed_setting(const EnvReader& env);

// The worker-count setting: a decimal positive integer.
Setting<std::optional<std::size_t>> worker_count_setting(const EnvReader& env);

// The shard settings: both absent, or both present with 0 <= index < total.
Setting<std::optional<Shard>> shard_setting(const EnvReader& env);

// A time threshold setting "WARN,CRITICAL" in milliseconds; `fallback` when absent. Values too
// large for the clock are held at the largest duration the run can measure.
Setting<KindThresholds> threshold_setting(const EnvReader& env, const char* var,
                                          KindThresholds fallback);

}  // namespace harness
