#pragma once
// Running one case file: its fixtures and steps in one fresh sandbox home (the one the compiled
// cases get), each step judged right after it ran, the first failure ending the case. In bless
// mode every step runs and the file's expectations are then rewritten from what they received.

#include <cstddef>
#include <string>

#include "base/result.h"
#include "golden/case_discover.h"

namespace golden {

// What every case file runs with.
struct CaseRunSetup {
  std::string program;  // the program under test
  std::string rerun;    // the command that runs golden_cases again, as the hint names it
};

struct CaseFailure {
  std::size_t line = 0;  // the line of the case file it is about; 0: the file as a whole
  std::string message;   // "<file>:<line>: <what>", a line for each thing that failed
  // For dashboards (harness::FailureSummary): a block's failure with its diff and the hint;
  // empty: the message.
  std::string summary{};
};

// Runs the case. It follows the process's settings (diff, bless, artifacts, the time limit) and
// keeps the case's record (case_session.h), so it runs on the case's own thread.
base::Result<void, CaseFailure> run_case_file(const CaseFileEntry& entry,
                                              const CaseRunSetup& setup);

}  // namespace golden
