#pragma once
// Short names of the predefined terminal capabilities, in compiled-file order.

#include <span>
#include <string_view>

namespace harness::terminal {

std::span<const std::string_view> boolean_names();  // 44 names
std::span<const std::string_view> number_names();   // 39 names
std::span<const std::string_view> string_names();   // 414 names

}  // namespace harness::terminal
