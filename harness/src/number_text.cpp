/*
 * Turns doubles and nanosecond durations into decimal text. format_number takes scientific digits
 * from std::to_chars and lays them out again without an exponent, and format_seconds feeds it a
 * duration as a double. seconds_text goes through snprintf with a caller-chosen number of decimals
 * instead.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace harness {

std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals,
                std::chrono::duration<double>(duration).count());
  return buffer;
}

std::string format_number(double value) {
  if (!std::isfinite(value)) return "null";
  // Scientific notation gives the shortest round-trip digits and where the point belongs;
  // they are then laid out positionally.
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return "null";
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const long point = exponent + 1L;  // digits before the decimal point
  const auto count = static_cast<long>(digits.size());
  // 0.000015 arrives as 1.5e-05: digits is 15 and point is -4, so four zeros go between "0." and
  // 15.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    // 1500 arrives as 1.5e+03: two digits with point 4, so two zeros are appended.
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string format_seconds(std::chrono::nanoseconds duration) {
  // The cast truncates toward zero, so both parts share a sign; 1500000000 ns becomes 1 + 0.5 and
  // prints 1.5.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanos = (duration - whole).count();
  return format_number(static_cast<double>(whole.count()) + static_cast<double>(nanos) / 1e9);
}

}  // namespace harness
