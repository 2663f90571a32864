#pragma once
// Bytes shown as their decimal values, the way failure messages show a byte sequence.

#include <string>
#include <string_view>

namespace golden {

// "[104, 105]" for "hi", "[]" for nothing. Linear time, one allocation of the final size.
std::string byte_list(std::string_view bytes);

}  // namespace golden
