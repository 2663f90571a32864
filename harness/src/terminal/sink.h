#pragma once
// Where every report format writes: standard output, through a colour terminal when one opens.

#include <cstdint>
#include <memory>
#include <string_view>

#include "setting_table.h"

namespace harness {

// 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; 8..15 the bright forms.
using Colour = std::uint8_t;
inline constexpr Colour kRed = 1;
inline constexpr Colour kGreen = 2;
inline constexpr Colour kYellow = 3;
inline constexpr Colour kCyan = 6;

// Every operation may throw OutputError.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;
  virtual void set_foreground(Colour colour) = 0;
  virtual void reset() = 0;
};

// Opens the process's report sink: standard output, wrapped in the colour terminal when the
// report is coloured, with the terminal's variables read from `env`. Without colour no variable
// and no terminal description is looked up or read.
std::unique_ptr<ReportSink> open_report_sink(bool use_colour, const EnvReader& env);

// The process's standard output without colour, as for a listing.
std::unique_ptr<ReportSink> open_plain_report_sink();

}  // namespace harness
