#pragma once
// Bytes shown as their decimal values, the way failure messages show a byte sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// "[104, 105]" for "hi", "[]" for nothing. Linear time, one allocation of the final size.
std::string byte_list(std::string_view bytes);

// The size of byte_list(bytes), measured without making it.
std::size_t byte_list_size(std::string_view bytes);

// Appends byte_list(bytes) to `out`; a caller that reserved byte_list_size(bytes) more makes
// `out` grow no further.
void append_byte_list(std::string& out, std::string_view bytes);

}  // namespace text
