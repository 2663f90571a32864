/*
 * Parses JSON text with read_json and checks two renderings of the value: a debug form that names
 * each type, and compact JSON. The compact form is held against the library's serialiser, and both
 * forms are run on very deep nesting.
 */
#include "golden/json_render.h"

#include <gtest/gtest.h>

#include <string>

#include "golden/json_read.h"

namespace golden {
namespace {

// Moved out, never copied: copying a JSON value recurses per level.
Json parsed(const std::string& text) {
  auto read = read_json(text);
  // EXPECT rather than ASSERT, which can only be used in functions returning void. After a failure
  // the caller gets a null value and carries on.
  EXPECT_TRUE(read.has_value()) << text;
  return read.has_value() ? std::move(*read) : Json();
}

TEST(DebugText, NamesEveryJsonType) {
  const struct {
    std::string json;
    std::string debug;
  } rows[] = {
      {"null", "Null"},
      {"true", "Bool(true)"},
      {"false", "Bool(false)"},
      {"-3", "Number(-3)"},
      {"1.50", "Number(1.5)"},
      {R"("a\"b\n")", R"(String("a\"b\n"))"},
      {"[]", "Array([])"},
      {"{}", "Object({})"},
      {R"([1,"x",null])", R"(Array([Number(1), String("x"), Null]))"},
      {R"({"z":{"k":[true]},"a":[],"b":{}})",
       R"(Object({"z": Object({"k": Array([Bool(true)])}), "a": Array([]), "b": Object({})}))"},
      {R"([[[]],[{}]])", "Array([Array([Array([])]), Array([Object({})])])"},
  };
  for (const auto& row : rows) EXPECT_EQ(debug_text(parsed(row.json)), row.debug) << row.json;
}

// The compact form is what the reader's own serialiser writes, member order kept.
TEST(CompactJson, MatchesTheReadersSerialiser) {
  const std::string documents[] = {
      "null",
      "[]",
      "{}",
      R"({"zeta": 1.50, "kind": "resolve", "alpha": "\u00e9t\u00e9", "e": null})",
      R"([ 1, -0.0, 1e300, 12345678901234567890, -9223372036854775808, true ])",
      R"({"a\"\\\n\u0001": ["\u2192", {"": [[], {}]}], "b": {"c": {"d": []}}})",
  };
  for (const std::string& text : documents) {
    const Json value = parsed(text);
    // Here -1 asks for no line breaks, false leaves non-ASCII characters unescaped, and replace
    // substitutes invalid UTF-8 instead of throwing.
    EXPECT_EQ(compact_json(value), value.dump(-1, ' ', false, Json::error_handler_t::replace))
        << text;
  }
}

TEST(CompactJson, ReplacesInvalidUtf8InStrings) {
  // The lead byte c3 has no continuation byte before the space, and ff is never valid, so each
  // becomes one U+FFFD, the bytes ef bf bd.
  EXPECT_EQ(compact_json(Json{{"k", "caf\xc3 \xff"}}), "{\"k\":\"caf\xef\xbf\xbd \xef\xbf\xbd\"}");
}

// Nesting far beyond what a recursive renderer survives on a thread's stack.
TEST(Render, DeeplyNestedValues) {
  constexpr std::size_t kLevels = 200000;
  const Json arrays = parsed(std::string(kLevels, '[') + std::string(kLevels, ']'));
  std::string open;
  std::string close;
  for (std::size_t i = 0; i < kLevels; ++i) open += "Array([";
  for (std::size_t i = 0; i < kLevels; ++i) close += "])";
  // The innermost array is empty, so openings and closings simply pair up: two levels give
  // Array([Array([])]).
  EXPECT_EQ(debug_text(arrays), open + close);

  std::string objects;
  for (std::size_t i = 0; i < kLevels; ++i) objects += R"({"k":)";
  objects += "0" + std::string(kLevels, '}');
  // The input has no spaces and is already compact, so it serves as its own expected output.
  EXPECT_EQ(compact_json(parsed(objects)), objects);
}

}  // namespace
}  // namespace golden
