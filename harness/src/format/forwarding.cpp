// Report formats that forward their events to others.

#include "format/forwarding.h"

#include <utility>
#include <vector>

namespace harness {
namespace {

// This overload set maps each event type to its report method, so that forward can be one
// template. A new event type needs an overload here as well as an override in Forwarding.
void deliver(ReportFormatter& f, const DiscoveryStarted& e) {
  f.report_discovery_started(e);
}
void deliver(ReportFormatter& f, const CaseDiscovered& e) {
  f.report_case_discovered(e);
}
void deliver(ReportFormatter& f, const DiscoveryFinished& e) {
  f.report_discovery_finished(e);
}
void deliver(ReportFormatter& f, const RunStarted& e) {
  f.report_run_started(e);
}
void deliver(ReportFormatter& f, const CaseStarted& e) {
  f.report_case_started(e);
}
void deliver(ReportFormatter& f, const CaseTimedOut& e) {
  f.report_case_timed_out(e);
}
void deliver(ReportFormatter& f, const CaseFinished& e) {
  f.report_case_finished(e);
}
void deliver(ReportFormatter& f, const RunFinished& e) {
  f.report_run_finished(e);
}

// Hands every event to its formats in order, then flushes the sink when one is given.
class Forwarding final : public ReportFormatter {
 public:
  // Takes ownership of the formats but not of the sink, which must outlive this object. A null
  // sink means that no flush is done here.
  Forwarding(std::vector<std::unique_ptr<ReportFormatter>> formats, ReportSink* flushed)
      : formats_(std::move(formats)), flushed_(flushed) {}

  void report_discovery_started(const DiscoveryStarted& e) override { forward(e); }
  void report_case_discovered(const CaseDiscovered& e) override { forward(e); }
  void report_discovery_finished(const DiscoveryFinished& e) override { forward(e); }
  void report_run_started(const RunStarted& e) override { forward(e); }
  void report_case_started(const CaseStarted& e) override { forward(e); }
  void report_case_timed_out(const CaseTimedOut& e) override { forward(e); }
  void report_case_finished(const CaseFinished& e) override { forward(e); }
  void report_run_finished(const RunFinished& e) override { forward(e); }

 private:
  template <typename Event>
  void forward(const Event& e) {
    // Formats are called in list order. If one throws, the exception leaves the loop: later
    // formats miss the event and the flush below is skipped.
    for (const auto& format : formats_) deliver(*format, e);
    // Flushing once after the loop keeps everything the formats wrote for one event together.
    if (flushed_ != nullptr) flushed_->flush();
  }

  // Each entry must be non-null, since forward dereferences it unchecked.
  std::vector<std::unique_ptr<ReportFormatter>> formats_;
  ReportSink* flushed_;
};

// The list is filled by push_back because an initializer list would have to copy its elements, and
// unique_ptr cannot be copied. A null second format is dropped, which gives the single-format
// case; the first is not tested.
std::vector<std::unique_ptr<ReportFormatter>> list_of(
    std::unique_ptr<ReportFormatter> first, std::unique_ptr<ReportFormatter> second = {}) {
  std::vector<std::unique_ptr<ReportFormatter>> formats;
  formats.push_back(std::move(first));
  if (second) formats.push_back(std::move(second));
  return formats;
}

}  // namespace

std::unique_ptr<ReportFormatter> flushed_after_each_event(std::unique_ptr<ReportFormatter> format,
                                                          ReportSink& sink) {
  // The wrapped format is owned by the result, while the sink is only pointed to.
  return std::make_unique<Forwarding>(list_of(std::move(format)), &sink);
}

std::unique_ptr<ReportFormatter> both_formats(std::unique_ptr<ReportFormatter> first,
                                              std::unique_ptr<ReportFormatter> second) {
  // With no sink to flush, flushing is left to the two formats or to a wrapper around them.
  return std::make_unique<Forwarding>(list_of(std::move(first), std::move(second)), nullptr);
}

}  // namespace harness
