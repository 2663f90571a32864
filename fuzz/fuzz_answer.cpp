// The pick-spec answer as the suite reads and renders it: the output is decoded lossily, read as
// one JSON value, and rendered. Reading never throws; a value read renders in both forms without
// recursion, and its compact text reads back to the same compact text. The byte list and quoted
// text of the raw bytes keep their frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "golden/json_read.h"
#include "golden/json_render.h"
#include "golden/quoted_text.h"
#include "text/byte_list.h"
#include "text/text.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string list = text::byte_list(bytes);
  require(list.front() == '[' && list.back() == ']' && list.size() >= 2 + size);
  const std::string quoted = golden::quoted_text(bytes);
  require(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');

  const auto answer = golden::read_json(text::utf8_lossy(bytes));
  if (!answer) {
    require(!answer.error().empty());
    return 0;
  }
  const std::string debug = golden::debug_text(*answer);
  require(!debug.empty());
  const std::string compact = golden::compact_json(*answer);
  const auto again = golden::read_json(compact);
  require(again.has_value());
  require(golden::compact_json(*again) == compact);
  return 0;
}
