// 1,000 compiled cases that each do what a one-step case file does: a sandbox home, one run of
// `kelda live list` (KELDA_BINARY) in it, and its exit code and both outputs judged exactly. The
// reference for golden_cases running 1,000 such case files. Arguments go to the harness.
#include <cstddef>
#include <string>
#include <string_view>

#include "golden/case_session.h"
#include "golden/sandbox.h"
#include "golden/settings.h"
#include "harness/case.h"
#include "harness/check.h"
#include "harness/entry.h"
#include "numbered_cases.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kCases = 1'000;
constexpr std::string_view kHint = "No online live agents. Pass --all to include offline.\n";

harness::CaseResult list_in_sandbox() {
  golden::begin_case("list");
  auto dir = golden::make_sandbox_dir();
  if (!dir) harness::fail(dir.error());
  const std::string program = golden::kelda_binary_setting().value_or("kelda");
  if (auto furnished = golden::furnish_sandbox_home(dir->path(), program); !furnished) {
    harness::fail(furnished.error());
  }
  const platform::Command command = golden::live_command(program, dir->path(), {"list"});
  const platform::Finished finished = platform::run_captured(command);
  golden::note_run(command, finished);
  if (finished.exit_code != 0) harness::fail("exit code");
  if (!finished.out.view().empty()) harness::fail("stdout");
  if (finished.err.view() != kHint) harness::fail("stderr");
  if (auto removed = dir->remove(); !removed) harness::fail(removed.error().message());
  return harness::CaseResult::success();
}

}  // namespace

int main(int argc, char** argv) {
  if (!golden::process_settings()) return 101;
  const NumberedCases cases = numbered_cases(kCases, &list_in_sandbox, "bench/compiled_cases.cpp",
                                             harness::CaseKind::integration);
  return harness::test_main_static(argc, argv, cases.table);
}
