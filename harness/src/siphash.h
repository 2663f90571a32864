#pragma once
// SipHash, the keyed hash that fixes the shuffled order of cases.

#include <cstdint>
#include <string_view>

namespace harness {

struct SipKey {
  std::uint64_t k0 = 0;  // the key's first eight bytes, read little-endian
  std::uint64_t k1 = 0;  // the key's last eight bytes, read little-endian
};

// SipHash with `c_rounds` compression and `d_rounds` finalization rounds over `bytes`.
std::uint64_t siphash(std::string_view bytes, SipKey key, int c_rounds, int d_rounds);

// SipHash-1-3, the variant the shuffle uses.
inline std::uint64_t siphash13(std::string_view bytes, SipKey key = {}) {
  return siphash(bytes, key, 1, 3);
}

}  // namespace harness
