#pragma once
// Windows rules, no OS calls: built and tested on every OS.
// UTF-8 <-> UTF-16 conversion for the Windows layer.

#include <optional>
#include <string>
#include <string_view>

namespace platform::win {

// The UTF-16 form of well-formed UTF-8; nullopt for malformed input (overlongs, surrogates encoded
// in UTF-8, values past U+10FFFF, truncated sequences).
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8);

// The UTF-8 form of UTF-16; nullopt when the input holds an unpaired surrogate, which is not valid
// Unicode (Windows allows such names and values).
std::optional<std::string> utf16_to_utf8(std::u16string_view utf16);

// As utf16_to_utf8, but each unpaired surrogate becomes U+FFFD; for text that is only shown.
std::string utf16_to_utf8_lossy(std::u16string_view utf16);

// As utf8_to_utf16, but each maximal invalid subpart becomes U+FFFD; for text that is only shown.
std::u16string utf8_to_utf16_lossy(std::string_view utf8);

}  // namespace platform::win
