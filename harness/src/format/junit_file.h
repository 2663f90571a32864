#pragma once
// The JUnit document of a run written to a file beside the console report (XML_OUTPUT_FILE).

#include <chrono>
#include <memory>
#include <string>

#include "events.h"
#include "format/formats.h"

namespace harness {

// Collects the dashboard form of the document while the run goes on and writes it to `path` in
// one go when the run ends; a failed write is an OutputError. The timestamp is taken when the run
// starts.
std::unique_ptr<ReportFormatter> make_junit_file_report(std::string path, JunitSettings settings);

// "YYYY-MM-DDThh:mm:ss" in UTC, the form JUnit readers take.
std::string utc_timestamp(std::chrono::system_clock::time_point when);

}  // namespace harness
