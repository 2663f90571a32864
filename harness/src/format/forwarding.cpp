// Report formats that forward their events to others.

#include "format/forwarding.h"

#include <utility>

namespace harness {
namespace {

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

class FlushedAfterEachEvent final : public ReportFormatter {
 public:
  FlushedAfterEachEvent(std::unique_ptr<ReportFormatter> format, ReportSink& sink)
      : format_(std::move(format)), sink_(sink) {}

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
    deliver(*format_, e);
    sink_.flush();
  }

  std::unique_ptr<ReportFormatter> format_;
  ReportSink& sink_;
};

class BothFormats final : public ReportFormatter {
 public:
  BothFormats(std::unique_ptr<ReportFormatter> first, std::unique_ptr<ReportFormatter> second)
      : first_(std::move(first)), second_(std::move(second)) {}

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
    deliver(*first_, e);
    deliver(*second_, e);
  }

  std::unique_ptr<ReportFormatter> first_;
  std::unique_ptr<ReportFormatter> second_;
};

}  // namespace

std::unique_ptr<ReportFormatter> flushed_after_each_event(std::unique_ptr<ReportFormatter> format,
                                                          ReportSink& sink) {
  return std::make_unique<FlushedAfterEachEvent>(std::move(format), sink);
}

std::unique_ptr<ReportFormatter> both_formats(std::unique_ptr<ReportFormatter> first,
                                              std::unique_ptr<ReportFormatter> second) {
  return std::make_unique<BothFormats>(std::move(first), std::move(second));
}

}  // namespace harness
