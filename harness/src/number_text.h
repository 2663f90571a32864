#pragma once
// Numbers and durations as the reports and the log write them.

#include <chrono>
#include <string>

namespace harness {

// A duration in seconds with exactly `decimals` decimals.
std::string seconds_text(std::chrono::nanoseconds duration, int decimals);

// The shortest decimal text that reads back as the same double, in plain positional notation
// (never an exponent) and without a fraction when the value is whole: 0, 2, 0.25, 0.000015.
// Values that are not finite have no such text and are written as null.
std::string format_number(double value);

// A duration in seconds (whole seconds plus nanoseconds / 1e9) in the number format above.
std::string format_seconds(std::chrono::nanoseconds duration);

}  // namespace harness
