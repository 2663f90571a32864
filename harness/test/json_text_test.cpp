// JSON string escaping and the number format of the machine-readable reports.

#include "format/json_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace harness {
namespace {

using namespace std::chrono_literals;

// Both fields are std::string rather than C strings, so that an input may contain a NUL byte.
struct EscapeCase {
  std::string input;
  std::string expected;
};

TEST(JsonEscape, ReplacesExactlyTheTableCharacters) {
  const EscapeCase cases[] = {
      {"plain text", "plain text"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\dir\\file", "C:\\\\dir\\\\file"},
      {"a/b", "a/b"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string("\0", 1), "\\u0000"},
      {"\x01\x07", "\\u0001\\u0007"},
      {"\x0b", "\\u000b"},
      {"\x0e\x1b\x1f", "\\u000e\\u001b\\u001f"},
      {"\x7f", "\\u007f"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
      {"\x80\xff", "\x80\xff"},  // bytes are not decoded here
      {"", ""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(json_escape(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(JsonEscape, KeepsEveryOtherByte) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. Of the 256 bytes, 35 are special: 32 controls, 7f, the quote and the backslash. The
  // other 221 must come back unchanged.
  for (int b = 0; b < 256; ++b) {
    const bool special = b < 0x20 || b == 0x7f || b == '"' || b == '\\';
    if (special) continue;
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(json_escape(one), one) << "byte " << b;
  }
}

struct NumberCase {
  double value;
  std::string expected;
};

TEST(FormatNumber, ShortestPositionalText) {
  // Whole values have no ".0", and large or small ones are padded with zeros instead of using an
  // exponent: 1.5e-7 is the digits 15 after seven places of zeros and point. Doubles near 1.2e17
  // lie 16 apart, so the literal ending in 678 is really stored as the one ending in 680.
  const NumberCase cases[] = {
      {0.0, "0"},
      {2.0, "2"},
      {0.25, "0.25"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.000015, "0.000015"},
      {1.5e-7, "0.00000015"},
      {123.456, "123.456"},
      {1e21, "1000000000000000000000"},
      {123456789012345678.0, "123456789012345680"},
      {4.35, "4.35"},
      {-1.5, "-1.5"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(format_number(c.value), c.expected);
}

TEST(FormatNumber, ReadsBackAsTheSameDoubleWithoutExponent) {
  // A fixed seed gives the same values in each run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  // The edges of the range: smallest subnormal, smallest normal and largest finite double. 0.1 +
  // 0.2 needs 17 digits, and the last literal is 2^53 + 1, which rounds to an even neighbour.
  std::vector<double> values = {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.1 + 0.2,
                                9007199254740993.0};
  for (int i = 0; i < 2000; ++i) {
    std::uint64_t bits = rng();
    double v;
    // Random bit patterns spread over all exponents, where a uniform distribution would hardly
    // produce tiny values. Copying the bytes avoids the undefined behaviour of a pointer cast.
    std::memcpy(&v, &bits, sizeof v);
    // Infinities and NaNs are written as null, which does not parse back as a number.
    if (std::isfinite(v)) values.push_back(v);
  }
  for (double v : values) {
    const std::string text = format_number(v);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    double back = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc()) << text;
    // from_chars stops quietly at the first character it cannot use, so the end must be checked as
    // well as the error code.
    ASSERT_EQ(end, text.data() + text.size()) << text;
    ASSERT_EQ(back, v) << text;
    // Zero has no digit other than 0; the searches below would return npos and substr would throw.
    if (v == 0) continue;
    // Shortest: the digits are those of the shortest scientific form.
    char sci[64];
    auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    std::string digits;
    // Stopping at the e keeps the exponent's digits out of the comparison.
    for (const char* p = sci; p < r.ptr && *p != 'e'; ++p) {
      if (*p >= '0' && *p <= '9') digits += *p;
    }
    std::string ours;
    for (char c : text) {
      if (c >= '0' && c <= '9') ours += c;
    }
    // Padding zeros come from the position of the point, not from precision, so they are cut from
    // both ends. For 0.00000015 the digits 000000015 shrink to 15, the same as from 1.5e-07.
    const std::size_t first = ours.find_first_not_of('0');
    const std::size_t last = ours.find_last_not_of('0');
    ASSERT_EQ(ours.substr(first, last - first + 1),
              digits.substr(0, digits.find_last_not_of('0') + 1))
        << text;
  }
}

// JSON has no token for infinity or NaN; printing one would make the whole line unreadable to a
// parser.
TEST(FormatNumber, NonFiniteValuesBecomeNull) {
  EXPECT_EQ(format_number(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(format_number(std::numeric_limits<double>::quiet_NaN()), "null");
}

TEST(FormatSeconds, WholeSecondsPlusNanoseconds) {
  // The fraction keeps up to nine places and loses trailing zeros, so 1ns needs all nine while
  // 250ms is just 0.25. In the last row 12345ms + 600us is 12.3456 seconds.
  const std::pair<std::chrono::nanoseconds, std::string> cases[] = {
      {0ns, "0"},
      {2s, "2"},
      {250ms, "0.25"},
      {1ns, "0.000000001"},
      {1500ms, "1.5"},
      {3600s + 123456789ns, "3600.123456789"},
      {12345ms + 600us, "12.3456"},
  };
  for (const auto& [duration, expected] : cases) {
    EXPECT_EQ(format_seconds(duration), expected) << duration.count() << "ns";
  }
}

}  // namespace
}  // namespace harness
