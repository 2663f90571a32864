#pragma once
// UTC timestamps in the "%Y-%m-%dT%H:%M:%SZ" form used by the registry and presence records,
// computed on the calendar directly so the local time zone never takes part.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kelda {

using Instant = std::chrono::sys_seconds;

// The instant named by `text`, or nothing unless it is exactly "YYYY-MM-DDTHH:MM:SSZ" with a
// real calendar date and a time of day from 00:00:00 to 23:59:59.
std::optional<Instant> parse_utc_timestamp(std::string_view text);

std::string format_utc_timestamp(Instant instant);

// How long before `now` the instant `then` lies, in the largest whole unit: "3 hours ago",
// "1 day ago". Instants in the future count as now.
std::string describe_age(Instant then, Instant now);

}  // namespace kelda
