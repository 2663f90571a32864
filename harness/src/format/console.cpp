/*
 * Turns run events into the lines of text that the console reports write to a ReportSink. Headings
 * are returned as strings, while the other shared functions write to the sink directly and keep no
 * state between calls, so the caller fixes the order of the pieces. Optional parts, such as the
 * shuffle seed or the run time, are dropped whole when their value is unset.
 */
#include "format/console.h"

#include <algorithm>
#include <utility>

#include "text/text.h"

namespace harness {
namespace {

// The first match wins: an ignored case shows no mode even if it should panic, and an expected
// panic hides both compile modes. An empty result means no mode.
std::string_view case_mode(const CaseDescriptor& desc) {
  if (desc.ignore) return {};
  if (desc.expected_failure.kind != ExpectedFailure::Kind::none) return "should panic";
  if (desc.expect_build_failure) return "compile fail";
  if (desc.build_only) return "compile";
  return {};
}

}  // namespace

std::string case_heading(const CaseDescriptor& desc, bool measured, std::size_t name_width) {
  // The size comparison also keeps the unsigned subtraction from wrapping. A measured "sort" with
  // width 10 gets 6 spaces, and a name of 12 gets none.
  const std::string_view mode = case_mode(desc);
  const std::size_t padding =
      measured && desc.name.size() < name_width ? name_width - desc.name.size() : 0;
  // Sized once: this runs for every case.
  std::string heading;
  // 13 is "test " (5), " - " (3) and " ... " (5); without a mode, 3 bytes stay spare.
  heading.reserve(desc.name.size() + padding + mode.size() + 13);
  heading.append("test ").append(desc.name).append(padding, ' ');
  if (!mode.empty()) heading.append(" - ").append(mode);
  heading.append(" ... ");
  return heading;
}

void write_plain(ReportSink& sink, std::string_view text) {
  sink.write(text);
}

void write_coloured(ReportSink& sink, std::string_view word, Colour colour, bool use_colour) {
  if (use_colour) sink.set_foreground(colour);
  sink.write(word);
  if (use_colour) sink.reset();
}

void write_run_started(ReportSink& sink, std::size_t count, std::optional<std::uint64_t> seed) {
  std::string text = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
  if (seed) text += " (shuffle seed: " + std::to_string(*seed) + ")";
  text += '\n';
  write_plain(sink, text);
}

void write_timed_out(ReportSink& sink, const CaseDescriptor& desc) {
  write_plain(sink, "test " + std::string(desc.name) + " has been running for over 60 seconds\n");
}

void write_results_section(ReportSink& sink, std::string_view heading,
                           const std::vector<CaseEntry>& entries) {
  const std::string heading_line = "\n" + std::string(heading) + ":\n";
  write_plain(sink, heading_line);
  // Each output goes to the sink as it stands: outputs can be large, and valid UTF-8 needs no copy
  // (nor a second look, when the failure report checked it).
  bool first_output = true;
  for (const CaseEntry& entry : entries) {
    if (entry.output.empty()) continue;
    // True for the first non-empty output alone, so one blank line precedes the blocks, and none
    // is written when no case has output.
    if (std::exchange(first_output, false)) write_plain(sink, "\n");
    write_plain(sink, "---- " + std::string(entry.desc.name) + " stdout ----\n");
    if (entry.output_utf8 || text::is_valid_utf8(entry.output)) {
      write_plain(sink, entry.output);
    } else {
      write_plain(sink, text::utf8_lossy(entry.output));
    }
    write_plain(sink, "\n");
  }
  // The second list names every entry, including those skipped above for having no output.
  write_plain(sink, heading_line);
  // Views are sorted instead of the entries, which are const. Outputs thus keep the order of the
  // entries, while names go by character value: "B" comes before "a".
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const CaseEntry& entry : entries) names.push_back(entry.desc.name);
  std::sort(names.begin(), names.end());
  for (std::string_view name : names) write_plain(sink, "    " + std::string(name) + "\n");
}

void write_summary_line(ReportSink& sink, const RunStats& stats, bool use_colour) {
  write_plain(sink, "\ntest result: ");
  // Failures alone decide the word, so a run with no cases, or with ignored ones only, is "ok".
  if (stats.failed == 0) {
    write_coloured(sink, "ok", kGreen, use_colour);
  } else {
    write_coloured(sink, "FAILED", kRed, use_colour);
  }
  std::string counts = ". " + std::to_string(stats.passed) + " passed; " +
                       std::to_string(stats.failed) + " failed; " + std::to_string(stats.ignored) +
                       " ignored; " + std::to_string(stats.measured) + " measured; " +
                       std::to_string(stats.filtered_out) + " filtered out";
  if (stats.exec_time) counts += "; finished in " + seconds_text(*stats.exec_time, 2) + "s";
  counts += "\n\n";
  write_plain(sink, counts);
}

void write_discovered(ReportSink& sink, const CaseDescriptor& desc, std::string_view label) {
  write_plain(sink, std::string(desc.name) + ": " + std::string(label) + "\n");
}

}  // namespace harness
