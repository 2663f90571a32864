/*
 * Feeds JSON text to read_json and checks both outcomes: a value, or a description of what went
 * wrong. Accepted text is compared with literal values or with the library's own parse, and
 * rejected text with the complete message. One case nests deeply enough that recursive handling
 * could exhaust the stack.
 */
#include "golden/json_read.h"

#include <gtest/gtest.h>

#include <string>

namespace golden {
namespace {

TEST(ReadJson, TakesOneValueBetweenWhiteSpace) {
  // The last row lies just inside the range of a double; the error rows further down use 1e400,
  // which lies outside it.
  const struct {
    std::string text;
    Json value;
  } rows[] = {
      {R"({"kind":"auto"})", Json{{"kind", "auto"}}},
      {"\r\n\r\n{\"kind\":\"auto\"}\r\n", Json{{"kind", "auto"}}},
      {"\t [1, 2] \n", Json::array({1, 2})},
      // Trimmed as Unicode White_Space: NO-BREAK SPACE and IDEOGRAPHIC SPACE too.
      {"\xc2\xa0null\xe3\x80\x80", Json()},
      {"1e308", Json(1e308)},
  };
  for (const auto& row : rows) {
    const auto read = read_json(row.text);
    ASSERT_TRUE(read.has_value()) << row.text << ": " << read.error();
    EXPECT_EQ(*read, row.value) << row.text;
  }
}

// The same value, member order and repeated names included, as the reader's own builder makes.
TEST(ReadJson, BuildsWhatTheReaderBuilds) {
  const std::string documents[] = {
      R"({"zeta": 1.50, "kind": "resolve", "alpha": "\u00e9t\u00e9", "e": null})",
      R"({"a": 1, "b": [true, {"c": {}}], "a": 2, "d": {"x": 1, "x": [3]}})",
      R"([1, -2, 18446744073709551615, -0.0, 1e-300, "", [], {}])",
  };
  for (const std::string& text : documents) {
    const auto read = read_json(text);
    ASSERT_TRUE(read.has_value()) << text;
    // Serialised text is compared because equality of values would miss some differences: -0.0
    // equals 0.0 but is written differently.
    const Json expected = Json::parse(text);
    EXPECT_EQ(read->dump(), expected.dump()) << text;
  }
}

// A deep member followed by another member: placing the second member must not copy the first.
TEST(ReadJson, DeepMembersAreNeverCopied) {
  constexpr std::size_t kLevels = 200000;
  std::string text = R"({"deep":)";
  for (std::size_t i = 0; i < kLevels; ++i) text += R"({"k":)";
  // These braces close the "k" objects only; the last one closes the outer object, after "after"
  // has been added beside "deep".
  text += "[]" + std::string(kLevels, '}') + R"(,"after":1})";
  const auto read = read_json(text);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ((*read)["after"], 1);
  const Json* value = &(*read)["deep"];
  // Stepping a pointer down keeps the walk iterative and copies no subtree. The value is const, so
  // a lookup cannot insert a missing name.
  for (std::size_t i = 0; i < kLevels; ++i) value = &(*value)["k"];
  EXPECT_EQ(*value, Json::array());
}

// Every reader exception becomes a description; none escapes.
TEST(ReadJson, DescribesEveryKindOfReaderError) {
  // Columns count from 1: in "{} {}" the second opening brace is the fourth character, and in the
  // surrogate row column 8 is the closing quote.
  const struct {
    std::string text;
    std::string description;
  } rows[] = {
      {"",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"{} {}",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected "
       "'{'; expected end of input"},
      {R"({"n":1e400})", "number overflow parsing '1e400'"},
      {"[-1e400]", "number overflow parsing '-1e400'"},
      {"\"\\ud800\"",
       "parse error at line 1, column 8: syntax error while parsing value - invalid "
       "string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last "
       "read: '\"\\ud800\"'"},
  };
  for (const auto& row : rows) {
    const auto read = read_json(row.text);
    ASSERT_FALSE(read.has_value()) << row.text;
    // The whole text is compared, so a library release that words its messages differently fails
    // here.
    EXPECT_EQ(read.error(), row.description) << row.text;
  }
}

}  // namespace
}  // namespace golden
