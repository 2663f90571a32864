#pragma once
// Text pieces of the machine-readable reports: JSON string escaping and the number format.

#include <chrono>
#include <string>
#include <string_view>

namespace harness {

// Escapes byte by byte: '"' and '\\' with a backslash, \b \t \n \f \r by name, the other control
// characters and DEL as \u00XX; every other byte stays as it is.
std::string json_escape(std::string_view text);

// The shortest decimal text that reads back as the same double, in plain positional notation
// (never an exponent) and without a fraction when the value is whole: 0, 2, 0.25, 0.000015.
// Values that are not finite have no such text and are written as null.
std::string format_number(double value);

// A duration in seconds (whole seconds plus nanoseconds / 1e9) in the number format above.
std::string format_seconds(std::chrono::nanoseconds duration);

}  // namespace harness
