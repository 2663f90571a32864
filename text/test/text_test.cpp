/*
 * Checks UTF-8 decoding, white space trimming and integer parsing with tables of inputs and
 * expected results. Decoding rows go through both the lossy conversion and the validity check, so
 * the two cannot drift apart unnoticed. Integer rows compare either a value or one of four shared
 * failures, and the unsigned table also drives the size parser. Each loop traces its input, so a
 * failure names the row.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string fffd = "\xEF\xBF\xBD";

// The flag is stored separately because the lossy text cannot tell: an encoded U+FFFD in the input
// is valid, yet looks the same as a replacement.
struct DecodeCase {
  std::string input;
  std::string lossy;
  bool valid;
};

TEST(Utf8, DecodesValidTextUnchangedAndReplacesEachMaximalInvalidSubpart) {
  // One replacement stands for the longest prefix that could still have begun a character. In the
  // last row F1 80 80, E1 80 and C2 are each cut short by the next byte, giving three replacements
  // before the b. In the surrogate row A0 cannot follow ED, so all three bytes are replaced
  // singly.
  const std::vector<DecodeCase> cases = {
      {"", "", true},
      {"plain ascii\n", "plain ascii\n", true},
      {"a\0b"s, "a\0b"s, true},
      {"h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80",
       true},
      {"\xEF\xBF\xBD", fffd, true},                                    // U+FFFD itself
      {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80", true},  // around the surrogates
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", true},                  // U+10FFFF
      {"\xF0\x9F\x98", fffd, false},                                   // truncated at the end
      {"a\xF0\x9F\x98z", "a" + fffd + "z", false},                     // truncated in the middle
      {"\xC3", fffd, false},
      {"\xE2\x9C"
       "x",
       fffd + "x", false},
      {"\xE0\x80", fffd + fffd, false},                        // overlong: second byte out of range
      {"\xC0\xAF", fffd + fffd, false},                        // overlong lead
      {"\xED\xA0\x80", fffd + fffd + fffd, false},             // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, false},  // past U+10FFFF
      {"\x80", fffd, false},
      {"\xBF\x80", fffd + fffd, false},  // lone continuation bytes
      {"\xF5\xFF", fffd + fffd, false},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(text::utf8_lossy(c.input), c.lossy);
    EXPECT_EQ(text::is_valid_utf8(c.input), c.valid);
  }
}

// ASCII is skipped a word at a time: a fault at any place within or across a word must be seen,
// and the valid text around it kept whole.
TEST(Utf8, FindsAFaultAtEveryPlaceAroundTheWordSteps) {
  // Offsets 0 to 17 put the fault at every position of two eight-byte words and just beyond them.
  for (std::size_t before = 0; before <= 17; ++before) {
    for (const auto& [fault, replaced] :
         {std::pair{"\xFF"s, fffd}, {"\xC3"s, fffd}, {"\xC3\xA9"s, "\xC3\xA9"s}}) {
      // The closing 0x80 is a second fault, so scanning must resume correctly after the first one.
      const std::string input = std::string(before, 'a') + fault + std::string(11, 'b') + "\x80";
      SCOPED_TRACE(testing::PrintToString(input));
      EXPECT_EQ(text::utf8_lossy(input),
                std::string(before, 'a') + replaced + std::string(11, 'b') + fffd);
      EXPECT_FALSE(text::is_valid_utf8(input));
      // Without the final 0x80 only the two-byte fault, a complete character, leaves valid text.
      EXPECT_EQ(text::is_valid_utf8(input.substr(0, input.size() - 1)), fault.size() == 2);
    }
  }
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  // Some literals are split so that a following letter such as a or b is not read as part of the
  // hex escape before it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   ", ""},
      {"0\n", "0"},
      {"  12  ", "12"},
      {"\t\n\v\f\r x  y \t", "x  y"},
      {"\xC2\x85\xC2\xA0"
       "abc"
       "\xE3\x80\x80",
       "abc"},  // U+0085, U+00A0, U+3000
      {"\xE1\x9A\x80"
       "a\xE2\x80\xAF"
       "b"
       "\xE2\x81\x9F",
       "a\xE2\x80\xAF"
       "b"},                                                     // inner U+202F kept
      {"\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9", ""},  // U+2000, U+200A, U+2028/9
      {"\xE2\x80\x8B"
       "x"
       "\xE2\x80\x8B",
       "\xE2\x80\x8B"
       "x"
       "\xE2\x80\x8B"},                  // U+200B is not
      {"\xE1\xA0\x8E", "\xE1\xA0\x8E"},  // U+180E is not
      {"\xEF\xBB\xBF"
       "1",
       "\xEF\xBB\xBF"
       "1"},  // nor the byte-order mark
      {"\xC3\xA9 ", "\xC3\xA9"},
  };
  for (const auto& [input, trimmed] : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    EXPECT_EQ(text::trim_white_space(input), trimmed);
  }
}

// These failures carry no integer type, so the same four convert to the result type of either
// table below.
const auto empty = base::fail(std::string("cannot parse integer from empty string"));
const auto invalid = base::fail(std::string("invalid digit found in string"));
const auto too_large = base::fail(std::string("number too large to fit in target type"));
const auto too_small = base::fail(std::string("number too small to fit in target type"));

TEST(ParseInteger, SignedThirtyTwoBits) {
  using Result = text::Parsed<std::int32_t>;
  // Limits are tested on both sides, and 18446744073709551616 would become 0 if a 64-bit
  // accumulator wrapped. A lone sign is invalid, not empty. In the last row the overflow is
  // reported although an invalid x follows, so the digits must be judged from left to right.
  const std::vector<std::pair<std::string, Result>> cases = {
      {"0", 0},
      {"+3", 3},
      {"-1", -1},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", too_large},
      {"-2147483649", too_small},
      {"18446744073709551615", too_large},
      {"18446744073709551616", too_large},
      {"-99999999999999999999999", too_small},
      {"", empty},
      {"abc", invalid},
      {"+", invalid},
      {"-", invalid},
      {" 1", invalid},
      {"1 ", invalid},
      {"++1", invalid},
      {"+-1", invalid},
      {"1.0", invalid},
      {"0x10", invalid},
      {"\xD9\xA1", invalid},  // a non-ASCII digit
      {"99999999999x", too_large},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    EXPECT_EQ(text::parse_i32(input), expected);
  }
}

TEST(ParseInteger, UnsignedSixtyFourBits) {
  // The size parser is held to the 64-bit rows, whose largest value would not fit a narrower size
  // type.
  static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "64-bit targets only");
  using Result = text::Parsed<std::uint64_t>;
  // A minus sign is an invalid digit here, even in -0, which the signed parser accepts as 0. Hence
  // no row expects the too-small failure.
  const std::vector<std::pair<std::string, Result>> cases = {
      {"0", 0u},
      {"+3", 3u},
      {"2147483648", 2147483648u},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", too_large},
      {"99999999999999999999", too_large},
      {"", empty},
      {"abc", invalid},
      {"+", invalid},
      {"-", invalid},
      {"-1", invalid},
      {"-0", invalid},
      {" 1", invalid},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    EXPECT_EQ(text::parse_u64(input), expected);
    // The expected result is rebuilt because the two integer types may be distinct even at equal
    // width. The error is read only when there is no value.
    const text::Parsed<std::size_t> as_size =
        expected ? text::Parsed<std::size_t>(*expected)
                 : text::Parsed<std::size_t>(base::fail(expected.error()));
    EXPECT_EQ(text::parse_usize(input), as_size);
  }
}

}  // namespace
