#pragma once
// What the pretty and terse reports share: writing and colouring words, the case heading, the
// results sections and the summary line.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"
#include "harness/case.h"
#include "number_text.h"
#include "records.h"
#include "terminal/sink.h"

namespace harness {

// "test {name} ... ", or "test {name} - {mode} ... " for a case with a mode. Names of benchmarks
// run as such (`measured`) are padded on the right to the width; other names never are.
std::string case_heading(const CaseDescriptor& desc, bool measured, std::size_t name_width);

// Writes without flushing: the pieces of a line reach the sink together, and the sink is flushed
// once per event (flushed_after_each_event).
void write_plain(ReportSink& sink, std::string_view text);

// The word in the colour when colour is on, plainly otherwise.
void write_coloured(ReportSink& sink, std::string_view word, Colour colour, bool use_colour);

// An empty line, then "running {n} tests" with the shuffle seed when there is one.
void write_run_started(ReportSink& sink, std::size_t count, std::optional<std::uint64_t> seed);

void write_timed_out(ReportSink& sink, const CaseDescriptor& desc);

// "\n{heading}:\n", the captured outputs, "\n{heading}:\n" and the sorted names.
void write_results_section(ReportSink& sink, std::string_view heading,
                           const std::vector<CaseEntry>& entries);

// "\ntest result: ok. {counts}; finished in {s}s\n\n", FAILED when anything failed.
void write_summary_line(ReportSink& sink, const RunStats& stats, bool use_colour);

// "{name}: {label}\n"
void write_discovered(ReportSink& sink, const CaseDescriptor& desc, std::string_view label);

}  // namespace harness
