// Launching the built suite and reading its pretty report.

#include "suite_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>

#include "case_positions.h"
#include "golden/settings.h"
#include "platform/platform.h"
#include "test_support/files.h"

namespace suite_test {

// Launches a suite binary as a child process in a controlled environment, captures its exit code
// and both output streams, and takes single failure reports out of the captured text. Each launch
// goes through run_suite, which first clears inherited settings from this process's own
// environment, then layers the fake program's defaults and the caller's variables on the command.
// The parsing half works on plain text: failure_report cuts one case's block down to position and
// message, and case_lines gives the source range that position can be compared with. The table
// below pairs each case with the text its start failure begins with.
const std::vector<CaseInfo> kSuiteCases = {
    {"fork_invalid_src_id_rejected", "fork"},
    {"fork_no_context_exits_1", "fork"},
    {"golden_clear_psyche_none", "failed to run live.sh clear-psyche testid"},
    {"golden_context_save", "context-save failed"},
    {"golden_list_empty", "failed to run live.sh list"},
    {"golden_list_psyches_empty", "failed to run live.sh list-psyches"},
    {"golden_psyche_download_exists", "psyche-download failed"},
    {"golden_psyche_download_none", "failed to run live.sh psyche-download testid"},
    {"golden_pulse_wait_too_short", "failed to run live.sh pulse-wait 10"},
    {"golden_unknown_cmd", "failed to run kelda live foobar"},
    {"pick_spec_all_online_agents_emits_all_live", "pick-spec failed"},
    {"pick_spec_one_offline_agent_emits_auto", "pick-spec failed"},
    {"pick_spec_resolve_invalid_id_returns_error", "pick-spec --resolve failed"},
    {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency", "pick-spec failed"},
    {"pick_spec_zero_agents_emits_prompt_new", "pick-spec failed"},
};

// This path and those of the next five functions come from macros, so they are fixed when this
// file is compiled.
std::string project_root() {
  return SUITE_TEST_PROJECT_ROOT;
}
std::string golden_live_path() {
  return SUITE_TEST_GOLDEN_LIVE;
}
std::string fake_kelda_path() {
  return SUITE_TEST_FAKE_KELDA;
}
std::string stand_in_path() {
  return SUITE_TEST_STAND_IN;
}
std::string golden_cases_path() {
  return SUITE_TEST_GOLDEN_CASES;
}
std::string test_child_path() {
  return SUITE_TEST_CHILD;
}

namespace {

// Replaces the value of an existing entry instead of appending a second one, so a list built
// through this function holds each name once and the last call for a name wins.
void set_env(std::vector<std::pair<std::string, std::string>>& env, const std::string& name,
             const std::string& value) {
  const auto found = std::find_if(env.begin(), env.end(),
                                  [&name](const auto& entry) { return entry.first == name; });
  if (found != env.end()) {
    found->second = value;
  } else {
    env.emplace_back(name, value);
  }
}

// Where the platform layer makes temporary directories, the sandbox homes among them.
const std::string& temp_root() {
  // The location is learned by creating a directory and taking its parent. It is computed once, on
  // the first call, which run_suite makes only after clearing the settings, so the answer does not
  // depend on what the shell had set. If the probe cannot be created, the result stays empty for
  // the rest of the process.
  static const std::string root = [] {
    const auto probe = platform::TempDir::create("golden_live-");
    return probe ? std::filesystem::path(probe->path()).parent_path().string() : std::string();
  }();
  return root;
}

// The runs here start from none of the settings golden_live reads, whatever the shell or CI
// machine set (CI=true turns bless mode away, NO_COLOR and the GOLDEN_LIVE_ settings change the
// report, TEST_TMPDIR moves the sandboxes); a test sets the ones it exercises. HOME stays: the
// suite gives the program a home of its own anyway, and the tools these tests start may need it.
void clear_suite_settings() {
  static std::once_flag once;
  // This changes the environment of the test process itself, which its children inherit. Once is
  // enough, because the variables of a single run travel in the command's overrides and never
  // enter this environment.
  std::call_once(once, [] {
    for (const harness::SettingRow& row : golden::all_settings()) {
      const std::string name(row.name);
      if (name == "HOME") continue;
#ifdef _WIN32
      _putenv_s(name.c_str(), "");  // an empty value removes the variable
#else
      unsetenv(name.c_str());
#endif
    }
  });
}

}  // namespace

SuiteRun run_suite(const Launch& launch) {
  clear_suite_settings();
  // The directory is resolved here because it is used twice: as the child's working directory and
  // as the value the fake compares its own with.
  const std::string cwd =
      launch.cwd.empty() ? std::filesystem::current_path().string() : launch.cwd;
  const std::string program = launch.program.empty() ? golden_live_path() : launch.program;
  platform::Command command;
  command.program = program;
  command.args = launch.args;
  if (!launch.shell_script.empty()) {
    command.program = "/bin/sh";
    // After -c and the script, sh takes the next word as $0. Without the program in that place the
    // first suite argument would be lost to $0; with args {"--exact", "x"}, $1 is --exact and $2
    // is x.
    command.args = {"-c", launch.shell_script, program};
    command.args.insert(command.args.end(), launch.args.begin(), launch.args.end());
  }
  command.working_dir = cwd;
  set_env(command.env_overrides, "KELDA_BINARY", fake_kelda_path());
  set_env(command.env_overrides, "FAKE_KELDA_INHERITED", "inherited value");
  set_env(command.env_overrides, "FAKE_KELDA_EXPECT_CWD", cwd);
  set_env(command.env_overrides, "FAKE_KELDA_TEMP_DIR", temp_root());
  // Applied after the defaults so that the caller wins: a launch with KELDA_BINARY in env replaces
  // the fake's path set above.
  for (const auto& [name, value] : launch.env) set_env(command.env_overrides, name, value);
  const platform::Finished finished = platform::run_captured(command);
  return {finished.exit_code, std::string(finished.out.view()), std::string(finished.err.view())};
}

SuiteRun run_with_fault(std::string_view case_name, std::string_view fault,
                        const std::string& program) {
  return run_suite({.args = {"--exact", std::string(case_name), "--test-threads", "1"},
                    .program = program,
                    .env = {{"FAKE_KELDA_FAULT", std::string(fault)}}});
}

// Checks the case's own line as well as the status, since a run whose name filter selects nothing
// also exits with 0.
void expect_passed(const SuiteRun& run, std::string_view case_name) {
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("test " + std::string(case_name) + " ... ok\n"), std::string::npos)
      << run.out;
}

// Narrows the text step by step and returns nullopt as soon as an expected piece is missing, so a
// case that passed, or failed at another source file, gives no report.
std::optional<FailureReport> failure_report(std::string_view out, std::string_view case_name,
                                            std::string_view source) {
  const std::string header = "---- " + std::string(case_name) + " stdout ----\n";
  const std::size_t block = out.find(header);
  if (block == std::string_view::npos) return std::nullopt;
  const std::size_t start = block + header.size();
  // A block is the captured output plus one line feed; the next block or the list of names
  // follows it.
  const std::size_t end = std::min(out.find("\n---- ", start), out.find("\n\nfailures:\n", start));
  // npos is the largest value, so min takes whichever marker was found first, and only the absence
  // of both ends up here. The cut falls after the message's own line feed, which the check further
  // down requires.
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view output = out.substr(start, end - start);

  // The text between the parentheses varies from run to run, so the header is matched as two fixed
  // pieces with whatever stands between them skipped.
  const std::string thread = "thread '" + std::string(case_name) + "' (";
  const std::string location = ") panicked at " + std::string(source) + ":";
  const std::size_t thread_at = output.find(thread);
  if (thread_at == std::string_view::npos) return std::nullopt;
  const std::size_t location_at = output.find(location, thread_at);
  if (location_at == std::string_view::npos) return std::nullopt;
  output.remove_prefix(location_at + location.size());

  FailureReport report;
  const std::size_t line_end = output.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  const std::string_view place = output.substr(0, line_end);  // "L:C:"
  const std::size_t colon = place.find(':');
  if (colon == std::string_view::npos || !place.ends_with(':')) return std::nullopt;
  report.line = std::stoull(std::string(place.substr(0, colon)));
  report.col = std::stoull(std::string(place.substr(colon + 1)));
  output.remove_prefix(line_end + 1);

  // The message ends with a line feed; the first report of a process may add a note line.
  if (!output.ends_with('\n')) return std::nullopt;
  output.remove_suffix(1);
  // Only a last line starting with "note: " is dropped, together with the line feed before it:
  // "boom\nnote: x" becomes "boom". A one-line message has no line feed left and stays whole.
  const std::size_t last_line = output.rfind('\n');
  if (last_line != std::string_view::npos && output.substr(last_line + 1).starts_with("note: ")) {
    output = output.substr(0, last_line);
  }
  report.message = std::string(output);
  return report;
}

// The end is the smallest start line above the case's own, so the table need not follow source
// order. With starts 10, 40 and 25, the case at 10 gets {10, 25} and the one at 40 gets {40, the
// largest uint64}. An unknown name leaves first at 0.
std::pair<std::uint64_t, std::uint64_t> case_lines(std::string_view case_name) {
// One identifier supplies both the text and the generated position, so a name without a position
// does not compile.
#define POSITION(name) std::pair<std::string_view, std::uint64_t>(#name, case_positions::name.line)
  const std::pair<std::string_view, std::uint64_t> starts[] = {
      POSITION(fork_invalid_src_id_rejected),
      POSITION(fork_no_context_exits_1),
      POSITION(golden_clear_psyche_none),
      POSITION(golden_context_save),
      POSITION(golden_list_empty),
      POSITION(golden_list_psyches_empty),
      POSITION(golden_psyche_download_exists),
      POSITION(golden_psyche_download_none),
      POSITION(golden_pulse_wait_too_short),
      POSITION(golden_unknown_cmd),
      POSITION(pick_spec_all_online_agents_emits_all_live),
      POSITION(pick_spec_one_offline_agent_emits_auto),
      POSITION(pick_spec_resolve_invalid_id_returns_error),
      POSITION(pick_spec_three_offline_agents_emits_pick_sorted_by_recency),
      POSITION(pick_spec_zero_agents_emits_prompt_new),
  };
#undef POSITION
  std::uint64_t first = 0;
  for (const auto& [name, line] : starts) {
    if (name == case_name) first = line;
  }
  std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
  for (const auto& [name, line] : starts) {
    if (line > first) next = std::min(next, line);
  }
  return {first, next};
}

platform::TempDir temp_dir() {
  return test_support::temp_dir("golden_live_faults-");
}

std::filesystem::path golden_copy(const std::filesystem::path& root) {
  const std::filesystem::path goldens = root / "tests/golden/live";
  // Only the parent is made here; copy creates the last folder itself. Called without options, it
  // takes the files directly in the source folder and does not descend into subfolders.
  std::filesystem::create_directories(goldens.parent_path());
  std::filesystem::copy(std::filesystem::path(project_root()) / "tests/golden/live", goldens);
  return goldens;
}

}  // namespace suite_test
