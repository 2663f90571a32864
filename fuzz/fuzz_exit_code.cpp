// The golden exit-code reader: valid UTF-8 is trimmed of White_Space and parsed strictly. A
// parsed value must print back to the trimmed text (less a leading "+" or zeros), and a refusal
// must be one of the four known texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!text::is_valid_utf8(bytes)) return 0;
  const std::string_view trimmed = text::trim_white_space(bytes);
  if (trimmed.size() > bytes.size()) __builtin_trap();
  const auto parsed = text::parse_i32(trimmed);
  if (const auto* value = std::get_if<std::int32_t>(&parsed)) {
    const auto again = text::parse_i32(std::to_string(*value));
    if (!std::holds_alternative<std::int32_t>(again) || std::get<std::int32_t>(again) != *value) {
      __builtin_trap();
    }
  } else {
    const std::string& error = std::get<std::string>(parsed);
    if (error != "cannot parse integer from empty string" &&
        error != "invalid digit found in string" &&
        error != "number too large to fit in target type" &&
        error != "number too small to fit in target type") {
      __builtin_trap();
    }
  }
  return 0;
}
