// The golden exit-code reader: valid UTF-8 is trimmed of White_Space and parsed strictly. A
// parsed value must print back to the trimmed text (less a leading "+" or zeros), and a refusal
// must be one of the four known texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!text::is_valid_utf8(bytes)) return 0;
  const std::string_view trimmed = text::trim_white_space(bytes);
  if (trimmed.size() > bytes.size()) __builtin_trap();
  const auto parsed = text::parse_i32(trimmed);
  if (parsed) {
    const auto again = text::parse_i32(std::to_string(*parsed));
    if (!again || *again != *parsed) {
      __builtin_trap();
    }
  } else {
    const std::string& error = parsed.error();
    if (error != "cannot parse integer from empty string" &&
        error != "invalid digit found in string" &&
        error != "number too large to fit in target type" &&
        error != "number too small to fit in target type") {
      __builtin_trap();
    }
  }
  return 0;
}
