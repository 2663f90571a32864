/*
 * Converts between UTC text and whole-second instants, and words the distance between two
 * instants. Parsing checks the fixed layout first, then the digits, then the ranges, and each
 * stage depends on the one before. No step uses the C library's time zone functions.
 */
#include "timestamp.h"

#include <cstdio>

namespace kelda {
namespace {

// Reads `count` ASCII digits at `pos`; nothing if any of them is not a digit.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
  int value = 0;
  // There is no bounds check here: the caller must ensure that pos + count lies within the text,
  // as the length test of 20 does.
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string plural(long long count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s") + " ago";
}

}  // namespace

std::optional<Instant> parse_utc_timestamp(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
  const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)},
                            day{static_cast<unsigned>(*d)}};
  // ok() knows month lengths and leap years, so 2023-02-29 is refused while 2024-02-29 passes. A
  // leap second written as 60 is refused too.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  return sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
}

std::string format_utc_timestamp(Instant instant) {
  using namespace std::chrono;
  // floor rounds towards the past, which keeps the time of day non-negative before 1970: one
  // second before the epoch gives 1969-12-31 and 23:59:59.
  const auto day_start = floor<days>(instant);
  const year_month_day date{day_start};
  const hh_mm_ss time{instant - day_start};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return buf;
}

std::string describe_age(Instant then, Instant now) {
  const long long age = then < now ? (now - then).count() : 0;
  // Division cuts off the remainder: 7199 seconds are "1 hour ago", and 86400 is the first value
  // counted in days.
  if (age < 60) return "less than a minute ago";
  if (age < 3600) return plural(age / 60, "minute");
  if (age < 86400) return plural(age / 3600, "hour");
  return plural(age / 86400, "day");
}

}  // namespace kelda
