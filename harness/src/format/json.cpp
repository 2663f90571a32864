// JSON lines: one object per report event, written as the event happens.

#include <string>

#include "format/formats.h"
#include "format/json_text.h"
#include "text/escape.h"
#include "text/text.h"

namespace harness {

// The reserve is a lower bound, since each escape lengthens the text: a"b takes 3 bytes in and 4
// out.
std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  text::append_escaped(out, text, {.backspace_and_form_feed = true});
  return out;
}

namespace {

// One event's line: "{ " members joined by ", " " }\n". String values are made valid UTF-8
// before escaping, so every line is valid JSON whatever bytes a name or message holds.
class JsonLine {
 public:
  // The surrounding quotes are added after escaping, so they stay delimiters while quotes inside
  // the value are escaped.
  JsonLine& string(std::string_view key, std::string_view value) {
    return raw(key, "\"" + json_escape(text::utf8_lossy(value)) + "\"");
  }
  JsonLine& number(std::string_view key, std::uint64_t value) {
    return raw(key, std::to_string(value));
  }
  JsonLine& seconds(std::string_view key, std::chrono::nanoseconds value) {
    return raw(key, format_seconds(value));
  }
  JsonLine& real(std::string_view key, double value) { return raw(key, format_number(value)); }
  JsonLine& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }

  // Moves the text out, so a line can be finished once and must not be used afterwards; the &&
  // makes callers say so with std::move.
  std::string finish() && { return std::move(text_) + " }\n"; }

 private:
  // Puts key and value in exactly as given: the key must need no escaping, and the value must
  // already be JSON text, which the typed methods above see to. With "type" and then "event", the
  // text grows from { "type": "suite" to { "type": "suite", "event": "ok", as first_ holds back
  // the comma once.
  JsonLine& raw(std::string_view key, std::string_view value) {
    text_ += first_ ? "" : ", ";
    first_ = false;
    text_ += "\"";
    text_ += key;
    text_ += "\": ";
    text_ += value;
    return *this;
  }

  std::string text_ = "{ ";
  bool first_ = true;
};

// The default takes in both failed kinds and an exceeded time limit. Benchmarks never get here,
// because report_case_finished returns before asking for a word.
std::string_view event_word(CaseOutcome::Kind kind) {
  switch (kind) {
    case CaseOutcome::Kind::ok:
      return "ok";
    case CaseOutcome::Kind::ignored:
      return "ignored";
    default:
      return "failed";
  }
}

// Each event builds its own JsonLine and writes it at once, so nothing carries over from one event
// to the next.
class JsonReport final : public ReportFormatter {
 public:
  JsonReport(ReportSink& sink, bool show_output) : sink_(sink), show_output_(show_output) {}

  void report_discovery_started(const DiscoveryStarted&) override {
    // The chained calls return a reference to the temporary line, which lives until the whole
    // statement ends. That is why emit can take it as a non-const reference and empty it.
    emit(JsonLine().string("type", "suite").string("event", "discovery"));
  }

  void report_case_discovered(const CaseDiscovered& event) override {
    const CaseDescriptor& desc = event.desc;
    // Every key is present for each discovered case: an unset ignore message is written as an
    // empty string, where a finished case leaves the message out.
    emit(JsonLine()
             .string("type", event.label)
             .string("event", "discovered")
             .string("name", desc.name)
             .boolean("ignore", desc.ignore)
             .string("ignore_message", desc.ignore_message.value_or(""))
             .string("source_path", desc.source_path)
             .number("start_line", desc.start_line)
             .number("start_col", desc.start_col)
             .number("end_line", desc.end_line)
             .number("end_col", desc.end_col));
  }

  void report_discovery_finished(const DiscoveryFinished& event) override {
    const ListingCounts& counts = event.counts;
    // The total is tests plus benchmarks, so 3 and 2 give 5; the ignored count is reported beside
    // it and not added.
    emit(JsonLine()
             .string("type", "suite")
             .string("event", "completed")
             .number("tests", counts.tests)
             .number("benchmarks", counts.benchmarks)
             .number("total", counts.tests + counts.benchmarks)
             .number("ignored", counts.ignored));
  }

  void report_run_started(const RunStarted& event) override {
    // A named line instead of one chain, because the seed member is added only for a shuffled run.
    JsonLine line;
    line.string("type", "suite").string("event", "started").number("test_count", event.count);
    if (event.shuffle_seed) line.number("shuffle_seed", *event.shuffle_seed);
    emit(line);
  }

  void report_case_started(const CaseStarted& event) override {
    emit(JsonLine()
             .string("type", "test")
             .string("event", "started")
             .string("name", event.desc.name));
  }

  void report_case_timed_out(const CaseTimedOut& event) override {
    emit(JsonLine()
             .string("type", "test")
             .string("event", "timeout")
             .string("name", event.desc.name));
  }

  void report_case_finished(const CaseFinished& e) override {
    using Kind = CaseOutcome::Kind;
    const Kind kind = e.outcome.kind;
    JsonLine line;
    // A benchmark has its own shape, with no "event" member, and returns early, so its run time
    // and captured output are not written.
    if (kind == Kind::bench) {
      line.string("type", "bench")
          .string("name", e.desc.name)
          .real("median", e.outcome.bench.median_ns)
          .real("deviation", e.outcome.bench.deviation_ns);
      // Zero stands for no throughput figure here, and the member is left out.
      if (e.outcome.bench.mb_per_second != 0) {
        line.number("mib_per_second", e.outcome.bench.mb_per_second);
      }
      emit(line);
      return;
    }
    line.string("type", "test").string("name", e.desc.name).string("event", event_word(kind));
    if (e.exec_time) line.seconds("exec_time", *e.exec_time);
    // Output of a passed case needs show_output; for the other kinds that reach this point any
    // non-empty output is included regardless.
    if (!e.output.empty() && (show_output_ || kind != Kind::ok)) line.string("stdout", e.output);
    // At most one explanation is added. A plain failure gets none, nor does an ignored case
    // without a message, and a time limit uses "reason" where the others use "message".
    if (kind == Kind::failed_with_message) {
      line.string("message", e.outcome.message);
    } else if (kind == Kind::ignored && e.desc.ignore_message) {
      line.string("message", *e.desc.ignore_message);
    } else if (kind == Kind::time_limit_exceeded) {
      line.string("reason", "time limit exceeded");
    }
    emit(line);
  }

  void report_run_finished(const RunFinished& event) override {
    const RunStats& stats = event.stats;
    JsonLine line;
    // The suite's event depends on failures alone, so a run in which nothing ran still ends with
    // "ok".
    line.string("type", "suite")
        .string("event", stats.failed == 0 ? "ok" : "failed")
        .number("passed", stats.passed)
        .number("failed", stats.failed)
        .number("ignored", stats.ignored)
        .number("measured", stats.measured)
        .number("filtered_out", stats.filtered_out);
    if (stats.exec_time) line.seconds("exec_time", *stats.exec_time);
    emit(line);
  }

 private:
  // One write per line, so lines never mix; standard output passes each line on unflushed.
  void emit(JsonLine& line) { sink_.write(std::move(line).finish()); }

  // Held by reference, so the sink must outlive the report.
  ReportSink& sink_;
  bool show_output_;
};

}  // namespace

std::unique_ptr<ReportFormatter> make_json_report(ReportSink& sink, bool show_output) {
  return std::make_unique<JsonReport>(sink, show_output);
}

}  // namespace harness
