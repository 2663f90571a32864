#pragma once
// A report sink that keeps everything written to it, and the records handed to it, for
// byte-exact checks of the report formats.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "records.h"
#include "terminal/sink.h"

namespace test_support {

// Built through a function rather than braces: g++ 12 takes the string members of brace-built
// temporaries in a table for uninitialised.
inline harness::CaseOutcome outcome_of(harness::CaseOutcome::Kind kind, std::string message = {},
                                       harness::BenchFigures bench = {}) {
  harness::CaseOutcome outcome;
  outcome.kind = kind;
  outcome.message = std::move(message);
  outcome.bench = bench;
  return outcome;
}

// A case as the formats see it: a name and a kind.
inline harness::CaseDescriptor case_named(std::string_view name,
                                          harness::CaseKind kind = harness::CaseKind::integration) {
  harness::CaseDescriptor desc;
  desc.name = name;
  desc.kind = kind;
  return desc;
}

class CaptureSink final : public harness::ReportSink {
 public:
  // Each write as it arrived, so tests can see how output was split.
  std::vector<std::string> pieces;
  int flushes = 0;
  // When set, the write after this many successful ones fails.
  std::optional<std::size_t> fail_after;

  void write(std::string_view bytes) override {
    if (fail_after && pieces.size() == *fail_after) throw harness::OutputError("broken pipe");
    pieces.emplace_back(bytes);
  }
  void flush() override { ++flushes; }
  void set_foreground(harness::Colour) override { colour_calls = true; }
  void reset() override { colour_calls = true; }

  bool colour_calls = false;

  std::string text() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
};

}  // namespace test_support
