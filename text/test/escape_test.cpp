/*
 * Checks escaping with one table of byte strings, styles and expected text. Each row runs twice,
 * appended to existing output and as a quoted string, so both functions must agree on the escaped
 * body. The styles vary the short escapes and the form of control characters.
 */
#include "text/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using text::ControlEscape;
using text::EscapeStyle;

constexpr EscapeStyle kPlain{};
constexpr EscapeStyle kJson{.backspace_and_form_feed = true};
constexpr EscapeStyle kBraced{.nul_as_zero = true, .control = ControlEscape::braced};

TEST(Escape, CommonRulesThenEachStylesShortEscapesAndControlForm) {
  // The NUL rows need the s suffix: a plain literal would convert to an empty string.
  const struct {
    std::string bytes;
    EscapeStyle style;
    std::string escaped;
  } rows[] = {
      {"", kPlain, ""},
      {"say \"hi\" C:\\dir", kPlain, R"(say \"hi\" C:\\dir)"},
      {"a\nb\rc\td", kBraced, R"(a\nb\rc\td)"},
      {"\b\f", kPlain, R"(\u0008\u000c)"},
      {"\b\f", kJson, R"(\b\f)"},
      {"\b\f", kBraced, R"(\u{8}\u{c})"},
      {"\0"s, kJson, R"(\u0000)"},
      {"\0"s, kBraced, R"(\0)"},
      {"\x01\x1f\x7f", kJson, R"(\u0001\u001f\u007f)"},
      {"\x01\x1f\x7f", kBraced, R"(\u{1}\u{1f}\u{7f})"},
      {"/ \xc3\xa9 \x80\xff", kJson, "/ \xc3\xa9 \x80\xff"},  // bytes are not decoded
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    std::string out = "kept:";
    text::append_escaped(out, row.bytes, row.style);
    EXPECT_EQ(out, "kept:" + row.escaped);
    EXPECT_EQ(text::double_quoted(row.bytes, row.style), '"' + row.escaped + '"');
  }
}

}  // namespace
