#pragma once
// Runs the built suite as a child process and reads the failure reports out of its output.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace suite_test {

// The fifteen cases with the message their start check fails with.
struct CaseInfo {
  std::string_view name;
  std::string_view start_message;
};
extern const std::vector<CaseInfo> kSuiteCases;

// The suite's source as failure reports and listings name it.
#ifdef _WIN32
inline constexpr std::string_view kSuiteSource = "tests\\golden_live.cpp";
#else
inline constexpr std::string_view kSuiteSource = "tests/golden_live.cpp";
#endif

std::string project_root();
std::string golden_live_path();
std::string fake_kelda_path();
std::string stand_in_path();
std::string golden_cases_path();
// A small program of the platform's tests; called as `<it> live <mode> ...` it runs <mode>:
// `copy-stdin`, `env NAME`, `cwd`, `args ...` (platform/test/platform_test_child.cpp).
std::string test_child_path();

struct Launch {
  std::vector<std::string> args{};  // after the program name
  std::string program{};            // empty: golden_live
  // Set on top of the defaults: KELDA_BINARY (the fake), and FAKE_KELDA_INHERITED,
  // FAKE_KELDA_EXPECT_CWD and FAKE_KELDA_TEMP_DIR, which the fake checks.
  std::vector<std::pair<std::string, std::string>> env{};
  std::string cwd{};  // empty: this process's working directory
  // When set, a POSIX shell runs this script with golden_live's path as $0 and the arguments as
  // $@, e.g. to read how golden_live ended from the shell's status.
  std::string shell_script{};
};

struct SuiteRun {
  int status = -1;
  std::string out;
  std::string err;
};

SuiteRun run_suite(const Launch& launch);

// Runs the one case alone, on one worker, with the fake playing `fault`; `program` is golden_live
// when empty.
SuiteRun run_with_fault(std::string_view case_name, std::string_view fault,
                        const std::string& program = {});

// The run passed, and its case passed.
void expect_passed(const SuiteRun& run, std::string_view case_name);

// One case's failure report from the failures section: where the failing check stands and the
// message it raised (the harness's note about backtraces left out).
struct FailureReport {
  std::uint64_t line = 0;
  std::uint64_t col = 0;
  std::string message;
};
// `source` is the file the report names: the suite's, or a case file as golden_cases shows it.
std::optional<FailureReport> failure_report(std::string_view out, std::string_view case_name,
                                            std::string_view source = kSuiteSource);

// The lines from a case function's name up to the next case function (or the end of the file).
std::pair<std::uint64_t, std::uint64_t> case_lines(std::string_view case_name);

// The failure of the fake's `list` call that prints, then hangs (list.prints_then_hangs), ended by
// GOLDEN_LIVE_TIMEOUT=kListTimeLimit. The limit leaves room for a passing case beside it to start
// and end on a loaded machine (under wine, over half a second).
inline constexpr const char* kListTimeLimit = "2";
inline constexpr std::string_view kListTimedOut =
    "the program under test ran longer than GOLDEN_LIVE_TIMEOUT (2 s) and was ended, with every "
    "process it started\n"
    "stdout so far: \"\"\n"
    "stderr so far: \"No online live agents. Pass --all to include offline.\\n\"";

// The fake's calls that hang, or whose output never ends, until they are ended, with the case
// that makes each call: the early-end tests play these, never a fault table.
struct HangingFault {
  std::string_view fault;
  std::string_view case_name;
};
inline constexpr HangingFault kHangingFaults[] = {
    {"list.hangs", "golden_list_empty"},
    {"list.prints_then_hangs", "golden_list_empty"},
    {"list.daemon_holds_stdout", "golden_list_empty"},
    {"list_psyches.hangs", "golden_list_psyches_empty"},
};

// A temporary directory removed with its content at the end of the test.
platform::TempDir temp_dir();

// A copy of the project's golden files in <root>/tests/golden/live, where a workspace or a
// runfiles tree holds them; returns that folder.
std::filesystem::path golden_copy(const std::filesystem::path& root);

}  // namespace suite_test
