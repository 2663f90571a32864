// Runs that end early while the program under test runs long (the fake hangs): a stop signal,
// fail-fast, a report that cannot be written. The hanging program must be ended, no sandbox home
// may stay in the temporary directory, and the run ends as it always did.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "suite_runner.h"
#include "test_support/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace suite_test {
namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

// Only a guard against a hang, never a measure: the runs here take a few seconds.
constexpr auto kHangGuard = std::chrono::seconds(60);

// Whether the process is still running (one that has ended but is not yet reaped is not).
bool process_running(unsigned long pid) {
#ifdef _WIN32
  const HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
#else
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.size() > name_end + 2 && line[name_end + 2] != 'Z';
#endif
}

void end_process(unsigned long pid) {
#ifdef _WIN32
  const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return;
  TerminateProcess(process, 1);
  CloseHandle(process);
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

// A run with a temporary directory of its own for the sandbox homes, and a directory where each
// hanging call of the fake leaves a record: its process id as the name, the suite's as content.
class EarlyEndRun {
 public:
  EarlyEndRun() {
    fs::create_directories(temp_);
    fs::create_directories(records_);
  }
  EarlyEndRun(const EarlyEndRun&) = delete;
  EarlyEndRun& operator=(const EarlyEndRun&) = delete;
  // A hanging program left by a failed test must not outlive it.
  ~EarlyEndRun() {
    for (const auto& [pid, suite] : hanging()) {
      if (process_running(pid)) end_process(pid);
    }
  }

  Launch launch(std::vector<std::string> args, const std::string& faults) const {
    return {.args = std::move(args),
            .env = {{"TMPDIR", temp_.string()},
                    {"TEST_TMPDIR", temp_.string()},
                    {"FAKE_KELDA_TEMP_DIR", temp_.string()},
                    {"FAKE_KELDA_HANG_RECORDS", records_.string()},
                    {"FAKE_KELDA_FAULT", faults}}};
  }

  // The same in bless mode, on a copy of the golden files in a workspace of its own, as
  // `bazel run` names it (never the project's own).
  Launch blessing(std::vector<std::string> args, const std::string& faults) const {
    golden_copy(dir_.join("ws"));
    Launch bless = launch(std::move(args), faults);
    bless.env.insert(bless.env.end(),
                     {{"BUILD_WORKSPACE_DIRECTORY", dir_.join("ws")}, {"GOLDEN_LIVE_BLESS", "1"}});
    return bless;
  }

  // The golden files of the copy that differ from the project's, or are missing or new there.
  std::vector<std::string> goldens_changed() const {
    std::vector<std::string> changed;
    std::set<std::string> names;
    for (const fs::path& dir : {real_goldens(), goldens_}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
      }
    }
    for (const std::string& name : names) {
      const fs::path copy = goldens_ / name;
      const fs::path real = real_goldens() / name;
      if (!fs::exists(copy) || !fs::exists(real) ||
          test_support::read_file(copy) != test_support::read_file(real)) {
        changed.push_back(name);
      }
    }
    return changed;
  }

  // The hanging calls so far: process id to the suite's process id.
  std::map<unsigned long, unsigned long> hanging() const {
    std::map<unsigned long, unsigned long> calls;
    for (const fs::directory_entry& entry : fs::directory_iterator(records_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) continue;  // still being written
      unsigned long suite = 0;
      std::ifstream(entry.path()) >> suite;
      calls[std::stoul(name)] = suite;
    }
    return calls;
  }

  // Waits until `count` calls hang; fewer when the guard runs out.
  std::map<unsigned long, unsigned long> wait_for_hanging(std::size_t count) const {
    const auto give_up = Clock::now() + kHangGuard;
    std::map<unsigned long, unsigned long> calls = hanging();
    while (calls.size() < count && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      calls = hanging();
    }
    return calls;
  }

  std::vector<std::string> left_in_temp() const {
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp_)) {
      left.push_back(entry.path().filename().string());
    }
    return left;
  }

  std::vector<unsigned long> still_running() const {
    std::vector<unsigned long> running;
    for (const auto& [pid, suite] : hanging()) {
      if (process_running(pid)) running.push_back(pid);
    }
    return running;
  }

 private:
  platform::TempDir dir_ = temp_dir();
  fs::path temp_ = dir_.join("tmp");
  fs::path records_ = dir_.join("hanging");
  fs::path goldens_ = fs::path(dir_.join("ws")) / "tests/golden/live";

  static fs::path real_goldens() { return fs::path(project_root()) / "tests/golden/live"; }
};

// One program hung, and the run that ended it left no sandbox home and no process behind.
void expect_one_hang_ended_cleanly(const EarlyEndRun& run) {
  EXPECT_EQ(run.hanging().size(), 1u);
  EXPECT_EQ(run.left_in_temp(), std::vector<std::string>{});
  EXPECT_EQ(run.still_running(), std::vector<unsigned long>{});
}

// The line bless prints for a golden file it leaves alone.
std::string left_alone(std::string_view name) {
  return "bless: left tests/golden/live/" + std::string(name) +
         " alone: the program under test was ended before it finished\n";
}

#ifndef _WIN32
// Runs the suite and sends it the signal once `count` calls of the fake hang (or hold their
// output open). The shell reports how the suite ended: 128 + the number of the signal that
// killed it. No core file is left by those that would leave one.
SuiteRun signal_when_hanging(const EarlyEndRun& run, Launch launch, std::size_t count,
                             int signal_number) {
  launch.shell_script = "ulimit -c 0; \"$0\" \"$@\"; exit $?";
  SuiteRun ended;
  std::thread suite([&] { ended = run_suite(launch); });
  const auto hanging = run.wait_for_hanging(count);
  EXPECT_EQ(hanging.size(), count);
  if (!hanging.empty()) ::kill(static_cast<pid_t>(hanging.begin()->second), signal_number);
  suite.join();
  return ended;
}

// Every signal that would end the suite, while two (or, with one worker, one) programs hang: the
// suite ends them, the sandboxes go, and the suite then ends killed by the signal, having printed
// nothing after it. The premature-exit marker stays for the test runner.
TEST(EarlyEnd, StopSignalEndsTheRunningProgramsThenTheSuiteBySignal) {
  const std::pair<int, std::size_t> runs[] = {
      {SIGTERM, 1}, {SIGTERM, 2}, {SIGINT, 1},  {SIGINT, 2},  {SIGHUP, 2},
      {SIGQUIT, 1}, {SIGUSR1, 2}, {SIGUSR2, 1}, {SIGALRM, 2},
  };
  for (const auto& [signal_number, workers] : runs) {
    SCOPED_TRACE("signal " + std::to_string(signal_number) + ", " + std::to_string(workers) +
                 " worker(s)");
    const EarlyEndRun run;
    const platform::TempDir markers = temp_dir();
    const std::string premature = markers.join("premature_exit");
    Launch launch = run.launch({"--exact", "golden_list_empty", "golden_list_psyches_empty",
                                "--test-threads", std::to_string(workers)},
                               "list.hangs,list_psyches.hangs");
    launch.env.emplace_back("TEST_PREMATURE_EXIT_FILE", premature);
    const SuiteRun ended = signal_when_hanging(run, launch, workers, signal_number);

    EXPECT_EQ(ended.status, 128 + signal_number) << ended.out << ended.err;
    // One worker names the case as it starts; several name each case as it ends.
    EXPECT_EQ(ended.out, workers == 1 ? "\nrunning 2 tests\ntest golden_list_empty ... "
                                      : "\nrunning 2 tests\n");
    EXPECT_EQ(run.left_in_temp(), std::vector<std::string>{});
    EXPECT_EQ(run.still_running(), std::vector<unsigned long>{});
    EXPECT_TRUE(fs::exists(premature));
  }
}

// The program answers but leaves a process in a session of its own that holds its standard
// output open, so its case waits for an end of output that never comes. A stop signal ends that
// process too, the case finishes and its sandbox goes.
TEST(EarlyEnd, StopSignalEndsAProcessThatLeftTheSessionHoldingTheOutput) {
  for (const std::size_t workers : {1u, 2u}) {
    SCOPED_TRACE(std::to_string(workers) + " worker(s)");
    const EarlyEndRun run;
    const SuiteRun ended =
        signal_when_hanging(run,
                            run.launch({"--exact", "golden_list_empty", "golden_list_psyches_empty",
                                        "--test-threads", std::to_string(workers)},
                                       "list.daemon_holds_stdout"),
                            1, SIGTERM);
    EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.out << ended.err;
    expect_one_hang_ended_cleanly(run);
  }
}

// Bless mode while the program hangs: the stop signal ends it, and what it left (no output, exit
// code -1) is not written into any golden file.
TEST(EarlyEnd, StopSignalLeavesEveryGoldenFileAsItWasInBlessMode) {
  const EarlyEndRun run;
  const SuiteRun ended = signal_when_hanging(
      run, run.blessing({"--exact", "golden_list_empty", "--test-threads", "1"}, "list.hangs"), 1,
      SIGTERM);
  EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.out << ended.err;
  // The shell may add a line of its own.
  EXPECT_TRUE(ended.err.starts_with(left_alone("list_empty.exitcode"))) << ended.err;
  EXPECT_EQ(ended.err.find("blessed"), std::string::npos) << ended.err;
  EXPECT_EQ(run.goldens_changed(), std::vector<std::string>{});
  EXPECT_EQ(run.left_in_temp(), std::vector<std::string>{});
}

// Each process of the run has this variable in its environment; a zombie has no environment.
std::vector<unsigned long> processes_with_env(const std::string& entry) {
  std::vector<unsigned long> found;
  for (const fs::directory_entry& proc : fs::directory_iterator("/proc")) {
    const std::string name = proc.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ(proc.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(environ, variable, '\0');) {
      if (variable == entry) found.push_back(std::stoul(name));
    }
  }
  return found;
}

// The process that the shell of a run started as `program` (its first 15 bytes, as the kernel
// keeps a name), once it runs. 0 when none comes within the guard.
unsigned long wait_for_child(unsigned long parent, const std::string& program) {
  const auto give_up = Clock::now() + kHangGuard;
  while (Clock::now() < give_up) {
    for (const fs::directory_entry& proc : fs::directory_iterator("/proc")) {
      std::ifstream stat(proc.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const std::size_t open = line.find(" (");
      const std::size_t close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close < open) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      unsigned long ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent && line.substr(open + 2, close - open - 2) == program.substr(0, 15)) {
        return std::stoul(line.substr(0, open));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

// A signal at a random moment of a whole run (the seed is in the trace), while programs start and
// end, one hangs and another leaves a process holding its output: whatever the moment, the suite
// ends by the signal and leaves no sandbox and no process of the run behind. scripts/soak.sh
// --signals does the same a hundred times each.
TEST(EarlyEnd, ASignalAtARandomMomentLeavesNoSandboxAndNoProcess) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment_ms(0, 150);
  for (const int signal_number : {SIGHUP, SIGQUIT, SIGTERM}) {
    for (const std::size_t workers : {1u, 4u}) {
      const int after_ms = moment_ms(random);
      SCOPED_TRACE("signal " + std::to_string(signal_number) + ", " + std::to_string(workers) +
                   " worker(s), after " + std::to_string(after_ms) + " ms");
      const platform::TempDir dir = temp_dir();
      const std::string temp = dir.join("tmp");
      fs::create_directories(temp);
      const std::string run_mark = fs::path(dir.path()).filename().string();
      const std::string shell_pid = dir.join("shell_pid");
      const Launch launch{
          .args = {"--test-threads", std::to_string(workers)},
          .env = {{"TMPDIR", temp},
                  {"TEST_TMPDIR", temp},
                  {"FAKE_KELDA_TEMP_DIR", temp},
                  {"FAKE_KELDA_FAULT", "list.daemon_holds_stdout,list_psyches.hangs"},
                  {"FAKE_KELDA_RUN_MARK", run_mark}},
          .shell_script = "ulimit -c 0; echo $$ > " + shell_pid + "; \"$0\" \"$@\"; exit $?"};
      SuiteRun ended;
      std::thread suite([&] { ended = run_suite(launch); });
      unsigned long shell = 0;
      for (const auto give_up = Clock::now() + kHangGuard; shell == 0 && Clock::now() < give_up;) {
        std::ifstream(shell_pid) >> shell;
        if (shell == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      const unsigned long suite_pid =
          wait_for_child(shell, fs::path(golden_live_path()).filename().string());
      EXPECT_NE(suite_pid, 0u);
      std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
      if (suite_pid != 0) ::kill(static_cast<pid_t>(suite_pid), signal_number);
      suite.join();

      EXPECT_EQ(ended.status, 128 + signal_number) << ended.out << ended.err;
      EXPECT_TRUE(fs::is_empty(temp));
      const std::vector<unsigned long> left = processes_with_env("FAKE_KELDA_RUN_MARK=" + run_mark);
      EXPECT_EQ(left, std::vector<unsigned long>{});
      for (const unsigned long pid : left) end_process(pid);
    }
  }
}

// A report line that cannot be written (the log file is on a full device) while a program hangs:
// the same error as always, and the hanging program is ended first.
TEST(EarlyEnd, OutputErrorEndsTheRunningProgram) {
  const EarlyEndRun run;
  const SuiteRun ended =
      run_suite(run.launch({"--logfile", "/dev/full", "--exact", "golden_list_empty",
                            "golden_unknown_cmd", "--test-threads", "2"},
                           "list.hangs"));
  EXPECT_EQ(ended.status, 101) << ended.out << ended.err;
  EXPECT_EQ(ended.err, "error: io error when listing tests: No space left on device\n");
  expect_one_hang_ended_cleanly(run);
}
#endif

// Two cases at once: the one whose program hangs (list) and another.
const std::vector<std::string> kTwoCases = {"--exact", "golden_list_empty", "golden_unknown_cmd",
                                            "--test-threads", "2"};

// The launch with fail-fast, an unstable option.
Launch fail_fast(Launch launch) {
  launch.args.insert(launch.args.begin(), {"-Z", "unstable-options", "--fail-fast"});
  launch.env.emplace_back("HARNESS_BOOTSTRAP", "1");
  return launch;
}

// Fail-fast: one case fails while the other one's program hangs, or while its output is held open
// by a process it left in a session of its own (detached from the console on Windows). The
// program, and that process, are ended with the case, which is not reported; the report is the
// one fail-fast always gave.
TEST(EarlyEnd, FailFastEndsTheRunningProgramAndWhatItStarted) {
  for (const char* faults :
       {"list.hangs,unknown_cmd.exit_1", "list.daemon_holds_stdout,unknown_cmd.exit_1"}) {
    SCOPED_TRACE(faults);
    const EarlyEndRun run;
    const SuiteRun ended = run_suite(fail_fast(run.launch(kTwoCases, faults)));
    EXPECT_EQ(ended.status, 101) << ended.out << ended.err;
    EXPECT_NE(ended.out.find("test golden_unknown_cmd ... FAILED\n"), std::string::npos)
        << ended.out;
    EXPECT_EQ(ended.out.find("golden_list_empty"), std::string::npos) << ended.out;
    EXPECT_NE(ended.out.find("0 passed; 1 failed; 0 ignored; 0 measured; 13 filtered out"),
              std::string::npos)
        << ended.out;
    expect_one_hang_ended_cleanly(run);
  }
}

// Bless mode with fail-fast: the hanging program that fail-fast ends leaves its golden files as
// they were, and the failing case (whose program finished, with the golden exit code and
// output) changes none either.
TEST(EarlyEnd, FailFastLeavesEveryGoldenFileAsItWasInBlessMode) {
  const EarlyEndRun run;
  const Launch launch = fail_fast(run.blessing(kTwoCases, "list.hangs,unknown_cmd.no_name"));
  const SuiteRun ended = run_suite(launch);
  EXPECT_EQ(ended.status, 101) << ended.out << ended.err;
  EXPECT_NE(ended.out.find("test golden_unknown_cmd ... FAILED\n"), std::string::npos) << ended.out;
  EXPECT_EQ(ended.err, left_alone("list_empty.exitcode"));
  EXPECT_EQ(run.goldens_changed(), std::vector<std::string>{});
  EXPECT_EQ(run.left_in_temp(), std::vector<std::string>{});
}

#ifndef _WIN32  // the cross build's tests run under wine, where no ctest runs
// The suite's limit under CTest: each of the project's golden_live entries has a CTest TIMEOUT
// and, below it, a GOLDEN_LIVE_TIMEOUT.
TEST(CTestLimit, EveryEntryOfTheSuiteEndsAHangItselfBeforeCTestKillsIt) {
  const platform::Finished listed = platform::run_captured(
      {SUITE_TEST_CTEST,
       {"--test-dir", SUITE_TEST_BUILD_DIR, "-N", "--show-only=json-v1", "-R", "^golden_live"},
       {},
       std::nullopt});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  const nlohmann::json tests = nlohmann::json::parse(listed.out.view())["tests"];
  EXPECT_EQ(tests.size(), kSuiteCases.size() + 1);
  for (const nlohmann::json& test : tests) {
    SCOPED_TRACE(test["name"].get<std::string>());
    double ctest_limit = 0;
    double suite_limit = 0;
    for (const nlohmann::json& property : test["properties"]) {
      if (property["name"] == "TIMEOUT") ctest_limit = property["value"];
      if (property["name"] != "ENVIRONMENT") continue;
      for (const std::string entry : property["value"]) {
        if (entry.starts_with("GOLDEN_LIVE_TIMEOUT=")) suite_limit = std::stod(entry.substr(20));
      }
    }
    EXPECT_GT(suite_limit, 0);
    EXPECT_GT(ctest_limit, 2 * suite_limit);
  }
}

// A hanging program under the real ctest with its --timeout: the suite's own limit comes first,
// reports the hang as a failed case, ends the program and removes the sandbox; CTest sees a
// failure, not a timeout of its own.
TEST(CTestLimit, AHangUnderCTestIsReportedByTheSuiteAndLeavesNothingBehind) {
  const EarlyEndRun run;
  const platform::TempDir project = temp_dir();
  std::ofstream(project.join("CTestTestfile.cmake"))
      << "add_test(hang \"" << golden_live_path() << "\" --exact golden_list_empty)\n";
  Launch launch = run.launch({}, "list.hangs");
  launch.env.emplace_back("GOLDEN_LIVE_TIMEOUT", "0.5");
  launch.cwd = project.path();  // where ctest runs its tests, and so the fake's expected cwd
  launch.shell_script = "exec \"" + std::string(SUITE_TEST_CTEST) +
                        "\" --timeout 60 --output-on-failure --test-dir \"" + project.path() + "\"";
  const SuiteRun ended = run_suite(launch);
  EXPECT_NE(ended.status, 0) << ended.out << ended.err;
  EXPECT_NE(ended.out.find("ran longer than GOLDEN_LIVE_TIMEOUT (0.5 s)"), std::string::npos)
      << ended.out;
  EXPECT_NE(ended.out.find("(Failed)"), std::string::npos) << ended.out;
  EXPECT_EQ(ended.out.find("Timeout"), std::string::npos) << ended.out;
  expect_one_hang_ended_cleanly(run);
}
#endif

// GOLDEN_LIVE_TIMEOUT: the program prints, then hangs. Past the limit it is ended, with what it
// started; its case fails with the limit and what it printed so far, its sandbox goes, and the
// other case passes. In bless mode the golden files stay as they were.
TEST(Timeout, EndsTheProgramAndFailsItsCaseWithWhatItPrintedSoFar) {
  const std::string message(kListTimedOut);
  for (const bool blessing : {false, true}) {
    SCOPED_TRACE(blessing ? "bless mode" : "plain");
    const EarlyEndRun run;
    Launch launch = blessing ? run.blessing(kTwoCases, "list.prints_then_hangs")
                             : run.launch(kTwoCases, "list.prints_then_hangs");
    launch.env.emplace_back("GOLDEN_LIVE_TIMEOUT", kListTimeLimit);
    const SuiteRun ended = run_suite(launch);
    EXPECT_EQ(ended.status, 101) << ended.out << ended.err;
    const auto report = failure_report(ended.out, "golden_list_empty");
    ASSERT_TRUE(report) << ended.out;
    EXPECT_EQ(report->message, message);
    EXPECT_NE(ended.out.find("1 passed; 1 failed"), std::string::npos) << ended.out;
    EXPECT_EQ(ended.err, "");
    expect_one_hang_ended_cleanly(run);
    if (blessing) {
      EXPECT_EQ(run.goldens_changed(), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace suite_test
