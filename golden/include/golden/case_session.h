#pragma once
// The suite's golden workflow around one case: what the case ran and compared with is noted as
// it goes, so that bless mode can rewrite its golden files and a failed case can leave its
// artifacts. Each case runs on one thread; the record of the running case belongs to that thread.
// Everything here is off unless its environment variable turns it on.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "golden/artifacts.h"
#include "golden/settings.h"
#include "platform/platform.h"

namespace golden {

// Starts the record of a case on this thread and removes artifacts an earlier run left for it.
void begin_case(std::string_view name);

// The name of the case running on this thread ("" outside a case).
std::string_view running_case();

// Notes the command the case ran and what came back (kept only when bless or artifacts need it).
void note_run(const platform::Command& command, const platform::Finished& finished);

// Notes a golden file the case compared with (kept only for artifacts).
void note_golden(std::string_view file_name, std::string_view shown, std::string_view content);

// Notes a diff the case made of a mismatch, written as <file_name> among its artifacts (kept
// only for artifacts).
void note_diff(std::string_view file_name, std::string_view text);

// In bless mode, rewrites <dir>/<name>.stdout or <dir>/<name>.exitcode (by `file_name`'s suffix)
// from the case's last run and prints "blessed ..." on standard error when it changed. An
// .exitcode file that already holds the received number (any White_Space around it) is left as
// it is. So is every golden file when the run ended the program before it finished (a stop
// signal, fail-fast): that is said on standard error. The first bless in a directory removes the
// temporary files that blesses cut short left there. Returns why it could not bless.
base::Result<void, std::string> bless_from_last_run(const std::string& dir,
                                                    std::string_view file_name,
                                                    std::string_view shown);

// Removes, once per directory and process, the temporary files that blesses cut short (killed
// while writing) left in `dir`, before the first bless there, and says so on standard error,
// naming them beside `shown`, the path of `file_name` as shown.
void sweep_interrupted_blesses(const std::string& dir, std::string_view file_name,
                               std::string_view shown);

// The case failed while its sandbox home still exists: writes its artifacts with a copy of the
// home, when an artifacts folder is set.
void save_failing_sandbox(const std::string& home);

// The case failed: writes its artifacts, when an artifacts folder is set and they were not
// written with the home already.
void case_failed();

}  // namespace golden
