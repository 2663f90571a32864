#pragma once
// GOLDEN_LIVE_TIMEOUT: the time one run of the program under test may take, and the failure of a
// run that took longer.
#include <chrono>
#include <optional>
#include <string>

#include "golden/settings.h"
#include "platform/platform.h"

namespace golden {

// The deadline of a run that starts now (platform::run_captured's), nullopt without a limit.
std::optional<std::chrono::steady_clock::time_point> run_deadline(const Settings& settings);

// The failure message of a run its deadline ended (platform::Finished::timed_out): the limit,
// then what the program printed until then on each stream, each cut to its first 4 KiB.
std::string timed_out_message(const Settings& settings, const platform::Finished& run);

}  // namespace golden
