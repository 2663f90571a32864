// The back-end for "no colour": standard output, one write per report line.

#include <string>

#include "terminal/backends.h"

namespace harness::terminal {
namespace {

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

}  // namespace

std::unique_ptr<ReportSink> make_plain_sink(Output out) {
  return std::make_unique<PlainSink>(std::move(out));
}

}  // namespace harness::terminal
