/*
 * Checks the conversion between UTC timestamps and time points, and the wording of ages. Parsing
 * accepts one fixed form only, formatting produces that same form, and so a value survives the
 * round trip.
 */
#include "timestamp.h"

#include <gtest/gtest.h>

#include <string>

namespace kelda {
namespace {

using namespace std::chrono;

TEST(TimestampTest, ParsesUtcWithoutTimeZone) {
  const auto t = parse_utc_timestamp("2026-05-10T14:00:00Z");
  ASSERT_TRUE(t.has_value());
  // 2026-05-10 is day 20583 since 1970-01-01.
  EXPECT_EQ(t->time_since_epoch().count(), 20583LL * 86400 + 14 * 3600);
  EXPECT_EQ(parse_utc_timestamp("1970-01-01T00:00:00Z")->time_since_epoch().count(), 0);
  // A leap day is accepted in 2024, and its last second is one second before March 1.
  EXPECT_EQ(parse_utc_timestamp("2024-02-29T23:59:59Z"), sys_days{2024y / March / 1} - seconds{1});
}

TEST(TimestampTest, RefusesAnythingElse) {
  // Each text is off in one way: form, separator, zone, width or range. 2026 has no February 29,
  // second 60 is refused even though leap seconds exist, and "+026" has the right width but a sign
  // where a digit belongs.
  for (const char* text :
       {"", "2026-05-10T14:00:00", "2026-05-10 14:00:00Z", "2026-05-10T14:00:00+00:00",
        "2026-05-10T14:00:00.5Z", "2026-5-10T14:00:00Z", "2026-02-29T00:00:00Z",
        "2026-13-01T00:00:00Z", "2026-00-10T00:00:00Z", "2026-05-00T00:00:00Z",
        "2026-05-10T24:00:00Z", "2026-05-10T14:60:00Z", "2026-05-10T14:00:60Z",
        "2026-05-1aT14:00:00Z", "+026-05-10T14:00:00Z", " 2026-05-10T14:00:00Z"}) {
    EXPECT_FALSE(parse_utc_timestamp(text).has_value()) << text;
  }
}

TEST(TimestampTest, FormatsAndParsesBack) {
  // Three hours before the new year is 21:00 on December 31, so the conversion has to carry back
  // over day, month and year.
  const Instant t = sys_days{2026y / January / 1} - hours{3} + minutes{7} + seconds{9};
  EXPECT_EQ(format_utc_timestamp(t), "2025-12-31T21:07:09Z");
  EXPECT_EQ(parse_utc_timestamp(format_utc_timestamp(t)), t);
  EXPECT_EQ(format_utc_timestamp(Instant{}), "1970-01-01T00:00:00Z");
}

struct AgeCase {
  long long seconds_before_now;
  std::string text;
};

class DescribeAgeTest : public testing::TestWithParam<AgeCase> {};

TEST_P(DescribeAgeTest, UsesLargestWholeUnit) {
  const Instant now = sys_days{2026y / May / 10} + hours{14};
  EXPECT_EQ(describe_age(now - seconds{GetParam().seconds_before_now}, now), GetParam().text);
}

// The values sit on both sides of each unit change: 3599 seconds is still 59 minutes and 86399
// still 23 hours. A time in the future (-3600) reads like the present, and days are the largest
// unit, so 400 days stay days.
INSTANTIATE_TEST_SUITE_P(
    Ages, DescribeAgeTest,
    testing::Values(AgeCase{-3600, "less than a minute ago"}, AgeCase{0, "less than a minute ago"},
                    AgeCase{59, "less than a minute ago"}, AgeCase{60, "1 minute ago"},
                    AgeCase{3599, "59 minutes ago"}, AgeCase{3600, "1 hour ago"},
                    AgeCase{3 * 3600 + 2, "3 hours ago"}, AgeCase{86399, "23 hours ago"},
                    AgeCase{86400, "1 day ago"}, AgeCase{5 * 86400 + 7, "5 days ago"},
                    AgeCase{400 * 86400LL, "400 days ago"}));

}  // namespace
}  // namespace kelda
