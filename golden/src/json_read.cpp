#include "golden/json_read.h"

#include "platform/text.h"

namespace golden {

namespace {

// The reader's message without its "[json.exception.<kind>.<N>] " tag; the rest describes the
// error.
std::string description_of(const Json::exception& error) {
  std::string_view description = error.what();
  if (description.starts_with('[')) {
    const std::size_t end = description.find("] ");
    if (end != std::string_view::npos) description.remove_prefix(end + 2);
  }
  return std::string(description);
}

}  // namespace

base::Result<Json, std::string> read_json(std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  try {
    return Json::parse(trimmed.begin(), trimmed.end());
  } catch (const Json::exception& error) {
    // Syntax errors and values the reader cannot hold (a number beyond the range of a double)
    // alike: every exception the reader throws is a text that is not one readable JSON value.
    return base::fail(description_of(error));
  }
}

}  // namespace golden
