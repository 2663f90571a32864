// The case-file runner: one harness case per case file under tests/cases/ (or the folder
// GOLDEN_LIVE_CASES names), each run in a sandbox home of its own against the program under test.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "golden/artifacts.h"
#include "golden/bless.h"
#include "golden/case_discover.h"
#include "golden/case_run.h"
#include "golden/failed_golden.h"
#include "golden/locate.h"
#include "golden/sandbox.h"
#include "golden/settings.h"
#include "harness/case.h"
#include "harness/check.h"
#include "harness/entry.h"
#include "platform/platform.h"

namespace {

// Fixed when the runner is built: where the case files live, and which program runs when
// KELDA_BINARY does not name one.
constexpr std::string_view kProjectRoot = GOLDEN_LIVE_PROJECT_ROOT;
constexpr std::string_view kKeldaFallback = GOLDEN_LIVE_KELDA_FALLBACK;

int fail_to_start(const std::string& message) {
  (void)platform::write_stream(platform::Stream::err, "error: " + message + "\n");
  return 101;
}

// The folder of case files and how reports name it: GOLDEN_LIVE_CASES as given (made absolute
// against the working directory, which never changes during a run), or tests/cases/ found as the
// golden files are (build tree, runfiles, beside a relocated runner) and named from the root.
struct CasesFolder {
  std::string path;
  std::string shown;
};

base::Result<CasesFolder, std::string> cases_folder() {
  if (const auto& given = golden::settings().cases) {
    auto absolute = platform::absolute_path(*given);
    if (!absolute) return base::fail(*given + ": " + absolute.error().message());
    std::string shown = *given;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return CasesFolder{*absolute, shown};
  }
  const std::string path =
      golden::located({.built = platform::join_path(kProjectRoot, "tests/cases"),
                       .runfiles = "tests/cases",
                       .beside = "tests/cases"});
  return CasesFolder{path, "tests/cases"};
}

// The command that runs golden_cases again, as the hint of a failed block names it
// (golden::rerun_command), with the folder of GOLDEN_LIVE_CASES before it, so that it runs the
// same case files.
const std::string& rerun() {
  static const std::string command = [] {
    const golden::Settings& settings = golden::settings();
    std::string again = golden::rerun_command(settings, kProjectRoot);
    if (!settings.cases) return again;
    return std::string(golden::kCasesVar) + "=" + golden::shell_word(*settings.cases) + " " + again;
  }();
  return command;
}

// A failure of a case file is placed at the line it is about, in the file.
harness::CaseResult run_case_file(const void* context) {
  const auto& entry = *static_cast<const golden::CaseFileEntry*>(context);
  const auto ran = golden::run_case_file(
      entry, {.program = golden::kelda_binary(std::string(kKeldaFallback)), .rerun = rerun()});
  if (!ran) {
    const unsigned line = static_cast<unsigned>(ran.error().line);
    throw harness::AssertionFailure(ran.error().message, {entry.shown, line > 0 ? line : 1, 1}, {},
                                    {ran.error().summary});
  }
  return harness::CaseResult::success();
}

}  // namespace

int main(int argc, char** argv) {
  // The settings are read here, before anything uses them; the harness reads its own.
  if (const auto refused = golden::startup_refusal(); !refused) {
    return fail_to_start(refused.error());
  }
  const auto folder = cases_folder();
  if (!folder) return fail_to_start("GOLDEN_LIVE_CASES: " + folder.error());
  const auto found = golden::find_case_files(folder->path, folder->shown);
  if (!found) {
    return fail_to_start("cannot list the case files in " + folder->path + ": " +
                         found.error().message());
  }
  // The entries outlive the run: the table's names and contexts point into them.
  const std::vector<golden::CaseFileEntry>& entries = *found;
  std::vector<harness::CaseDescriptor> table;
  table.reserve(entries.size());
  for (const golden::CaseFileEntry& entry : entries) {
    harness::CaseDescriptor desc;
    desc.name = entry.name;
    desc.source_path = entry.shown;
    desc.start_line = desc.end_line = 1;
    desc.start_col = desc.end_col = 1;
    desc.kind = harness::CaseKind::integration;
    desc.run = {.with_context = run_case_file, .context = &entry};
    table.push_back(desc);
  }
  return harness::test_main_static(argc, argv, table);
}
