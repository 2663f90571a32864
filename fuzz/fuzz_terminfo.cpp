// The terminal-description reader: any bytes are parsed without reading outside the input, and
// every string capability of an accepted description expands without fault.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/parameters.h"
#include "terminal/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto description = harness::terminal::parse_terminfo(bytes);
  if (!description) return 0;
  const std::array<harness::terminal::ParamValue, 2> params{1, 7};
  for (const auto& [name, value] : description->strings) {
    (void)harness::terminal::strip_padding(harness::terminal::expand_parameters(value, params));
  }
  return 0;
}
