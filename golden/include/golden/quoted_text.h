#pragma once
// Text shown between double quotes in failure messages.

#include <string>
#include <string_view>

namespace golden {

// The text between double quotes: quote, backslash, line feed, carriage return and tab escaped as
// \" \\ \n \r \t, other control characters (and DEL) as \u00XX; every other byte as it is.
std::string quoted_text(std::string_view text);

}  // namespace golden
