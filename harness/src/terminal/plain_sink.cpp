#include <system_error>

#include "platform/platform.h"
#include "records.h"
#include "terminal/sink.h"

namespace harness {
namespace {

// Standard output without colour: colour requests are ignored.
class PlainSink final : public ReportSink {
 public:
  void write(std::string_view bytes) override {
    if (std::error_code ec = platform::write_stream(platform::Stream::out, bytes)) {
      throw OutputError(ec.message());
    }
  }
  void flush() override {}
  void set_foreground(Colour) override {}
  void reset() override {}
};

}  // namespace

std::unique_ptr<ReportSink> open_report_sink() { return std::make_unique<PlainSink>(); }

}  // namespace harness
