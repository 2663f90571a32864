#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/utf16.h"

namespace {

using platform::win::utf16_to_utf8;
using platform::win::utf16_to_utf8_lossy;
using platform::win::utf8_to_utf16;
using platform::win::utf8_to_utf16_lossy;

TEST(Utf16, WellFormedTextConvertsBothWays) {
  // Boundaries of each UTF-8 length and around the surrogate range.
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"", u""},
      {"plain ASCII\t\n", u"plain ASCII\t\n"},
      {std::string("\0", 1), std::u16string(u"\0", 1)},
      {"\x7F", u"\u007F"},
      {"\xC2\x80", u"\u0080"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xED\x9F\xBF", u"\uD7FF"},
      {"\xEE\x80\x80", u"\uE000"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
      {"\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},
      {"C:\\Users\\J\xC3\xB6rg\\\xE2\x82\xAC", u"C:\\Users\\J\u00F6rg\\\u20AC"},
  };
  for (const auto& [utf8, utf16] : cases) {
    SCOPED_TRACE(utf8);
    EXPECT_EQ(utf8_to_utf16(utf8), utf16);
    EXPECT_EQ(utf16_to_utf8(utf16), utf8);
    EXPECT_EQ(utf8_to_utf16_lossy(utf8), utf16);
    EXPECT_EQ(utf16_to_utf8_lossy(utf16), utf8);
  }
}

TEST(Utf16, MalformedUtf8IsRejectedOrReplacedPerMaximalSubpart) {
  const std::u16string r = u"\uFFFD";
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"\x80", r},                          // lone continuation byte
      {"\xFF", r},                          // never a lead byte
      {"\xC0\x80", r + r},                  // overlong NUL: C0 is never valid
      {"\xE0\x80\x80", r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // an encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xF5\x80\x80\x80", r + r + r + r},  // lead byte out of range
      {"a\xE2\x82z", u"a" + r + u"z"},      // truncated: one replacement for both
      {"a\xF0\x9F\x98", u"a" + r},          // truncated at the end
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", r + u"\U0001F600"},
  };
  for (const auto& [utf8, lossy] : cases) {
    SCOPED_TRACE(testing::PrintToString(utf8));
    EXPECT_EQ(utf8_to_utf16(utf8), std::nullopt);
    EXPECT_EQ(utf8_to_utf16_lossy(utf8), lossy);
  }
}

TEST(Utf16, UnpairedSurrogatesAreNotValidUnicode) {
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {std::u16string{0xD800}, r},                          // high at the end
      {std::u16string{0xDC00, u'a'}, r + "a"},              // low alone
      {std::u16string{u'a', 0xD83D, u'b'}, "a" + r + "b"},  // high before a non-surrogate
      {std::u16string{0xDE00, 0xD83D}, r + r},              // pair in the wrong order
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, r + "\xF0\x9F\x98\x80"},
  };
  for (const auto& [utf16, lossy] : cases) {
    SCOPED_TRACE(testing::PrintToString(lossy));
    EXPECT_EQ(utf16_to_utf8(utf16), std::nullopt);
    EXPECT_EQ(utf16_to_utf8_lossy(utf16), lossy);
  }
}

}  // namespace
