/*
 * Computes a 64-bit keyed hash by adding, rotating and XORing four state words. The key sets the
 * starting state, the message is absorbed in eight-byte words, and the closing rounds mix the
 * state before it is folded into one word.
 */
#include "siphash.h"

#include <bit>

namespace harness {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t word, int c_rounds) {
    v3 ^= word;
    for (int i = 0; i < c_rounds; ++i) round();
    v0 ^= word;
  }
};

// Up to eight bytes as a little-endian word, whatever the machine's byte order.
std::uint64_t load_le(std::string_view bytes) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The unsigned cast keeps a byte of 0x80 or above from sign-extending into the higher bytes.
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return word;
}

}  // namespace

std::uint64_t siphash(std::string_view bytes, SipKey key, int c_rounds, int d_rounds) {
  State s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
          key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  // For 19 bytes, whole is 16: the loop absorbs two words and the other 3 bytes go into the last
  // one. At most 7 bytes remain, so its top byte is free for the length modulo 256.
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t at = 0; at < whole; at += 8) s.absorb(load_le(bytes.substr(at, 8)), c_rounds);
  // The last word carries the message length in its top byte.
  const std::uint64_t last = load_le(bytes.substr(whole)) | (std::uint64_t{bytes.size()} << 56);
  s.absorb(last, c_rounds);
  s.v2 ^= 0xff;
  for (int i = 0; i < d_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace harness
