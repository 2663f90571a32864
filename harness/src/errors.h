#pragma once
// The two ways the harness stops early, both thrown as exceptions: an output that cannot be
// written, and a failure after which the run cannot go on.

#include <stdexcept>

namespace harness {

// A failed write of a report, of the log file, or of the log file's creation. Thrown by sinks and
// formats; it ends the driver with "error: io error when listing tests: {what}".
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A failure after which the process cannot go on: malformed environment settings, a clock before
// 1970, a thread that cannot be created. The static entry reports it and ends with status 101.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace harness
