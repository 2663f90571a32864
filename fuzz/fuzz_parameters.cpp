// Parameter expansion and padding removal on any capability text with any parameters.
// Input: the first byte picks how many of the next 9 four-byte words are numbers (the rest are
// empty strings); everything after them is the capability.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + 9 * 4) return 0;
  const unsigned numbers = data[0] % 10;
  std::vector<harness::terminal::ParamValue> params;
  for (unsigned i = 0; i < 9; ++i) {
    std::int32_t value;
    std::memcpy(&value, data + 1 + i * 4, sizeof value);
    if (i < numbers) {
      params.emplace_back(value);
    } else {
      params.emplace_back(std::string(static_cast<std::size_t>(value & 7), 'x'));
    }
  }
  const std::string_view capability(reinterpret_cast<const char*>(data) + 37, size - 37);
  harness::terminal::StaticVariables statics;
  const std::string once = harness::terminal::expand_parameters(capability, params, statics);
  (void)harness::terminal::expand_parameters(capability, params, statics);
  const std::string stripped = harness::terminal::strip_padding(once);
  if (stripped.size() > once.size()) __builtin_trap();  // removing marks never adds bytes
  return 0;
}
