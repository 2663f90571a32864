/*
 * Compares quoted_text with literal results for plain, escaped and non-ASCII input.
 */
#include "golden/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace golden {
namespace {

TEST(QuotedText, EscapesQuotesBackslashesAndControlCharacters) {
  // The explicit length keeps the leading NUL in the control character row. The last row shows
  // that ff, though invalid UTF-8, passes through unchanged.
  const struct {
    std::string text;
    std::string quoted;
  } rows[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"\xc3\xa9t\xc3\xa9 \xe2\x86\x92 \xff", "\"\xc3\xa9t\xc3\xa9 \xe2\x86\x92 \xff\""},
  };
  for (const auto& row : rows) EXPECT_EQ(quoted_text(row.text), row.quoted) << row.quoted;
}

}  // namespace
}  // namespace golden
