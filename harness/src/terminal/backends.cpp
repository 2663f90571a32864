// The colour terminal's back-ends and the choice between them: plain (no colour), a terminal
// description's capability strings, the built-in description for mintty, and the console's text
// attributes; the real standard output and console they write to; and the chooser, which reads
// the terminal's variables only when the report is coloured.

#include "terminal/backends.h"

#include <array>
#include <string>

#include "errors.h"
#include "platform/platform.h"
#include "terminal/parameters.h"

namespace harness::terminal {
namespace {

// ---- no colour --------------------------------------------------------------------------------

// Holds the bytes of an unfinished line until the line ends or a flush asks for them, so that a
// line written in pieces reaches the output in one write. Complete lines go out at once; a piece
// that brings its own complete lines is not copied when nothing is held.
class PlainSink final : public ReportSink {
 public:
  explicit PlainSink(Output out) : out_(std::move(out)) {}

  void write(std::string_view bytes) override {
    const std::size_t last_break = bytes.rfind('\n');
    if (last_break == std::string_view::npos) {
      held_ += bytes;
      return;
    }
    const std::string_view lines = bytes.substr(0, last_break + 1);
    if (held_.empty()) {
      out_.write(lines);
    } else {
      held_ += lines;
      write_held();
    }
    held_ = bytes.substr(last_break + 1);
  }

  void flush() override {
    if (!held_.empty()) write_held();
    out_.flush();
  }

  void set_foreground(Colour) override {}
  void reset() override {}

 private:
  // The held bytes are let go whether or not the write succeeds: a failed write does not repeat
  // them later. The buffer keeps its capacity for the next line.
  void write_held() {
    struct Release {
      std::string& held;
      ~Release() { held.clear(); }
    } release{held_};
    out_.write(held_);
  }

  Output out_;
  std::string held_;
};

// ---- a terminal description -------------------------------------------------------------------

class DescriptionSink final : public ReportSink {
 public:
  DescriptionSink(Output out, TerminalDescription description)
      : out_(std::move(out)),
        description_(std::move(description)),
        colours_(colour_count(description_)) {}

  void write(std::string_view bytes) override { out_.write(bytes); }
  void flush() override { out_.flush(); }

  void set_foreground(Colour colour) override {
    std::int32_t c = colour;
    // Bright colours fall back to their normal forms on terminals that lack them.
    if (c >= 8 && c < 16 && c >= colours_) c -= 8;
    if (c >= colours_) return;
    // colours_ > 0 implies "setaf" exists.
    const ParamValue param = c;
    emit(description_.strings.find("setaf")->second, std::span(&param, 1));
  }

  void reset() override {
    for (std::string_view name : {"sgr0", "sgr", "op"}) {
      if (auto it = description_.strings.find(name); it != description_.strings.end()) {
        emit(it->second, {});
        return;
      }
    }
  }

 private:
  void emit(std::string_view capability, std::span<const ParamValue> params) {
    std::string bytes = strip_padding(expand_parameters(capability, params, statics_));
    if (!bytes.empty()) out_.write(bytes);
  }

  Output out_;
  TerminalDescription description_;
  std::int32_t colours_;
  StaticVariables statics_;
};

// ---- the console's text attributes ------------------------------------------------------------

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

std::unique_ptr<ReportSink> make_plain_sink(Output out) {
  return std::make_unique<PlainSink>(std::move(out));
}

std::unique_ptr<ReportSink> make_description_sink(Output out, TerminalDescription description) {
  return std::make_unique<DescriptionSink>(std::move(out), std::move(description));
}

std::unique_ptr<ReportSink> make_console_sink(Output out, ConsoleAccess console) {
  return std::make_unique<ConsoleSink>(std::move(out), std::move(console));
}

std::int32_t colour_count(const TerminalDescription& d) {
  if (!d.strings.contains("setaf") || !d.strings.contains("setab")) return 0;
  auto it = d.numbers.find("colors");
  return it == d.numbers.end() ? 0 : it->second;
}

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

// The description used for a mintty console when no terminfo file describes the terminal.
TerminalDescription cygwin_description() {
  TerminalDescription d;
  d.names = {"cygwin"};
  d.numbers.emplace("colors", 8);
  d.strings.emplace("sgr0", "\x1b[0m");
  d.strings.emplace("bold", "\x1b[1m");
  d.strings.emplace("setaf", "\x1b[3%p1%dm");
  d.strings.emplace("setab", "\x1b[4%p1%dm");
  return d;
}

// ---- the real standard output and console -----------------------------------------------------

Output stdout_output() {
  return Output{
      .write =
          [](std::string_view bytes) {
            if (auto written = platform::write_stream(platform::Stream::out, bytes); !written) {
              throw OutputError(written.error().message());
            }
          },
      // Writes are unbuffered: nothing is ever held back.
      .flush = [] {},
  };
}

ConsoleAccess stdout_console() {
  return ConsoleAccess{
      .text_attributes = [] { return platform::console_text_attributes(); },
      .set_text_attribute = [](std::uint16_t a) { platform::set_console_text_attribute(a); },
  };
}

// ---- the choice -------------------------------------------------------------------------------

std::unique_ptr<ReportSink> open_report_sink(bool use_colour, const EnvReader& env, Output out,
                                             ConsoleAccess console) {
  // Without colour nothing is looked up: a description file is never opened, not even one that
  // would block or fail.
  if (!use_colour) return make_plain_sink(std::move(out));
  // Without TERM only the console is considered, even under mintty.
  if (env(kTermVar)) {
    if (std::optional<TerminalDescription> description = find_description(env)) {
      return make_description_sink(std::move(out), std::move(*description));
    }
    if (env(kMsysconVar) == "mintty.exe") {
      return make_description_sink(std::move(out), cygwin_description());
    }
  }
  return make_console_sink(std::move(out), std::move(console));
}

}  // namespace harness::terminal

namespace harness {

std::unique_ptr<ReportSink> open_report_sink(bool use_colour, const EnvReader& env) {
  return terminal::open_report_sink(use_colour, env, terminal::stdout_output(),
                                    terminal::stdout_console());
}

std::unique_ptr<ReportSink> open_plain_report_sink() {
  return terminal::make_plain_sink(terminal::stdout_output());
}

}  // namespace harness
