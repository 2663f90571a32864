// The back-end that colours by setting the console's text attributes.

#include <array>

#include "errors.h"
#include "terminal/backends.h"

namespace harness::terminal {
namespace {

// The console's bit value of colours 0..7: its bit 0 is blue and bit 2 red.
constexpr std::array<std::uint16_t, 8> kConsoleBits = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr Colour kWhite = 7;
constexpr Colour kBlack = 0;

class ConsoleSink final : public ReportSink {
 public:
  ConsoleSink(Output out, ConsoleAccess console)
      : out_(std::move(out)), console_(std::move(console)) {
    if (std::optional<std::uint16_t> attributes = console_.text_attributes()) {
      default_fg_ = colour_of_console_bits(*attributes & 0xFu);
      default_bg_ = colour_of_console_bits((*attributes >> 4) & 0xFu);
    }
    fg_ = default_fg_;
    bg_ = default_bg_;
  }

  void write(std::string_view bytes) override { out_.write(bytes); }
  void flush() override { out_.flush(); }

  void set_foreground(Colour colour) override {
    fg_ = colour;
    apply();
  }

  void reset() override {
    fg_ = default_fg_;
    bg_ = default_bg_;
    apply();
  }

 private:
  // Text already written keeps the colour it was written in, so flush before switching.
  void apply() {
    try {
      out_.flush();
    } catch (const OutputError&) {
      // A console colour change never fails a report.
    }
    console_.set_text_attribute(
        static_cast<std::uint16_t>(console_bits(fg_) + 16 * console_bits(bg_)));
  }

  Output out_;
  ConsoleAccess console_;
  Colour default_fg_ = kWhite;
  Colour default_bg_ = kBlack;
  Colour fg_ = kWhite;
  Colour bg_ = kBlack;
};

}  // namespace

std::uint16_t console_bits(Colour colour) {
  return static_cast<std::uint16_t>(kConsoleBits[colour % 8] + (colour >= 8 ? 8 : 0));
}

Colour colour_of_console_bits(unsigned four_bits) {
  Colour colour = 0;
  for (std::size_t i = 0; i < kConsoleBits.size(); ++i) {
    if (kConsoleBits[i] == (four_bits & 7u)) colour = static_cast<Colour>(i);
  }
  return static_cast<Colour>(colour + ((four_bits & 8u) != 0 ? 8 : 0));
}

std::unique_ptr<ReportSink> make_console_sink(Output out, ConsoleAccess console) {
  return std::make_unique<ConsoleSink>(std::move(out), std::move(console));
}

}  // namespace harness::terminal
