#pragma once
// Expansion of terminfo parameter strings ("%p1%d" and the rest of the stack language).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace harness::terminal {

// A parameter, a stack entry or a variable: a number or a string.
using ParamValue = std::variant<std::int32_t, std::string>;

// The variables %PA..%PZ / %gA..%gZ, which keep their values from one expansion to the next.
// The lower-case set starts at zero in every expansion.
struct StaticVariables {
  std::array<ParamValue, 26> values{};
};

// Expands `capability` with up to nine parameters (missing ones are 0). Malformed input never
// fails: an empty stack pops 0 (or the empty string), division by zero gives 0, unknown "%"
// codes produce nothing. Padding ("$<..>") is left in place.
std::string expand_parameters(std::string_view capability, std::span<const ParamValue> params,
                              StaticVariables& statics);

// The same with static variables that start at zero and are discarded afterwards.
std::string expand_parameters(std::string_view capability, std::span<const ParamValue> params);

// Removes padding marks "$<{n}[.{d}][*][/]>" as a terminal that needs no delay
// characters would; anything that is not a complete mark stays as it is.
std::string strip_padding(std::string_view text);

}  // namespace harness::terminal
