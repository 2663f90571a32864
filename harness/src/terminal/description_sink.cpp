// The back-end that colours through a terminal description's capability strings.

#include <array>

#include "terminal/backends.h"
#include "terminal/parameters.h"

namespace harness::terminal {
namespace {

// Sends text and colour sequences through the same output, so that each change takes effect at its
// place in the text.
class DescriptionSink final : public ReportSink {
 public:
  DescriptionSink(Output out, TerminalDescription description)
      : out_(std::move(out)),
        description_(std::move(description)),
        colours_(colour_count(description_)) {}

  void write(std::string_view bytes) override { out_.write(bytes); }
  void flush() override { out_.flush(); }

  // With colours_ at 8, colour 12 becomes 4; at 16 it stays 12. At 0 every colour stops at the
  // second check and nothing is written.
  void set_foreground(Colour colour) override {
    std::int32_t c = colour;
    // Bright colours fall back to their normal forms on terminals that lack them.
    if (c >= 8 && c < 16 && c >= colours_) c -= 8;
    if (c >= colours_) return;
    // colours_ > 0 implies "setaf" exists.
    const ParamValue param = c;
    emit(description_.strings.find("setaf")->second, std::span(&param, 1));
  }

  // The first capability present wins and is expanded without parameters; with none of them,
  // nothing is written.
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
    // Parameters are expanded first, and padding is stripped from the result.
    std::string bytes = strip_padding(expand_parameters(capability, params, statics_));
    if (!bytes.empty()) out_.write(bytes);
  }

  Output out_;
  TerminalDescription description_;
  // Must stay declared after description_: it is computed from that member, once the constructor's
  // argument has been moved into it.
  std::int32_t colours_;
  StaticVariables statics_;
};

}  // namespace

// Asks for "setab" as well, although this sink only sets the foreground.
std::int32_t colour_count(const TerminalDescription& d) {
  if (!d.strings.contains("setaf") || !d.strings.contains("setab")) return 0;
  auto it = d.numbers.find("colors");
  return it == d.numbers.end() ? 0 : it->second;
}

std::unique_ptr<ReportSink> make_description_sink(Output out, TerminalDescription description) {
  return std::make_unique<DescriptionSink>(std::move(out), std::move(description));
}

}  // namespace harness::terminal
