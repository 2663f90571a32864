// The back-end for "no colour": standard output as it is.

#include "terminal/backends.h"

namespace harness::terminal {
namespace {

class PlainSink final : public ReportSink {
 public:
  explicit PlainSink(Output out) : out_(std::move(out)) {}
  void write(std::string_view bytes) override { out_.write(bytes); }
  void flush() override { out_.flush(); }
  void set_foreground(Colour) override {}
  void reset() override {}

 private:
  Output out_;
};

}  // namespace

std::unique_ptr<ReportSink> make_plain_sink(Output out) {
  return std::make_unique<PlainSink>(std::move(out));
}

}  // namespace harness::terminal
