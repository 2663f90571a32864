#pragma once
// The colour terminal's back-ends and the choice between them. open_report_sink (sink.h) wires
// them to the process's standard output and console; tests wire them to buffers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "setting_table.h"
#include "terminal/sink.h"
#include "terminal/terminfo.h"

namespace harness::terminal {

// Where a back-end's bytes go. Both functions throw OutputError on failure.
struct Output {
  std::function<void(std::string_view)> write;
  std::function<void()> flush;
};

// The console's text attributes: 4 bits of foreground, then 4 bits of background.
struct ConsoleAccess {
  std::function<std::optional<std::uint16_t>()> text_attributes;  // nullopt: not a console
  std::function<void(std::uint16_t)> set_text_attribute;          // failures are ignored
};

Output stdout_output();
ConsoleAccess stdout_console();

// Writes each report line at once: bytes of an unfinished line wait for its end or a flush.
// Colour requests do nothing.
std::unique_ptr<ReportSink> make_plain_sink(Output out);

// Colours by expanding the description's "setaf" and resets with "sgr0", "sgr" or "op".
std::unique_ptr<ReportSink> make_description_sink(Output out, TerminalDescription description);

// Colours by setting console text attributes; the defaults are read once, here.
std::unique_ptr<ReportSink> make_console_sink(Output out, ConsoleAccess console);

// The colours a description can set: "colors" when it has both "setaf" and "setab", else 0.
std::int32_t colour_count(const TerminalDescription& description);

// The console's 4-bit value for a colour (red and blue swap places), and back.
std::uint16_t console_bits(Colour colour);
Colour colour_of_console_bits(unsigned four_bits);

// Chooses the back-end: without colour the plain one, reading nothing; else a description named
// by TERM, else the built-in "cygwin" one under mintty (MSYSCON=mintty.exe, TERM set), else the
// console.
std::unique_ptr<ReportSink> open_report_sink(bool use_colour, const EnvReader& env, Output out,
                                             ConsoleAccess console);

}  // namespace harness::terminal
