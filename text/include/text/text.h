#pragma once
// Portable text helpers shared by the suite and the harness; no OS calls.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace text {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, replacing each maximal invalid subpart by U+FFFD (the standard substitution).
std::string utf8_lossy(std::string_view bytes);

// Removes leading and trailing characters with the Unicode White_Space property. The input must be
// valid UTF-8.
std::string_view trim_white_space(std::string_view utf8);

// Outcome of a strict decimal integer parse: an optional single sign ("-" only for signed types)
// and one or more ASCII digits, nothing else. The error texts are the ones the harness and the
// suite print: "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type", "number too small to fit in target type".
template <class T>
using Parsed = base::Result<T, std::string>;

Parsed<std::int32_t> parse_i32(std::string_view digits);
Parsed<std::uint64_t> parse_u64(std::string_view digits);
Parsed<std::size_t> parse_usize(std::string_view digits);

}  // namespace text
