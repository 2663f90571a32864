// Runs that end early while the program under test runs long (the fake hangs): a stop signal,
// fail-fast, a report that cannot be written. The hanging program must be ended, no sandbox home
// may stay in the temporary directory, and the run ends as it always did.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "suite_runner.h"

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
};

#ifndef _WIN32
// SIGINT and SIGTERM while two (or, with one worker, one) programs hang: the suite ends them,
// the sandboxes go, and the suite then ends killed by the signal, having printed nothing after
// it. The premature-exit marker stays for the test runner.
TEST(EarlyEnd, StopSignalEndsTheRunningProgramsThenTheSuiteBySignal) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    for (const std::size_t workers : {1u, 2u}) {
      SCOPED_TRACE("signal " + std::to_string(signal_number) + ", " + std::to_string(workers) +
                   " worker(s)");
      const EarlyEndRun run;
      const platform::TempDir markers = temp_dir();
      const std::string premature = markers.join("premature_exit");
      Launch launch = run.launch({"--exact", "golden_list_empty", "golden_list_psyches_empty",
                                  "--test-threads", std::to_string(workers)},
                                 "list.hangs,list_psyches.hangs");
      launch.env.emplace_back("TEST_PREMATURE_EXIT_FILE", premature);
      // The shell reports how the suite ended: 128 + the number of the signal that killed it.
      launch.shell_script = "\"$0\" \"$@\"; exit $?";
      SuiteRun ended;
      std::thread suite([&] { ended = run_suite(launch); });
      const auto hanging = run.wait_for_hanging(workers);
      EXPECT_EQ(hanging.size(), workers);
      if (!hanging.empty()) ::kill(static_cast<pid_t>(hanging.begin()->second), signal_number);
      suite.join();

      EXPECT_EQ(ended.status, 128 + signal_number) << ended.out << ended.err;
      // One worker names the case as it starts; several name each case as it ends.
      EXPECT_EQ(ended.out, workers == 1 ? "\nrunning 2 tests\ntest golden_list_empty ... "
                                        : "\nrunning 2 tests\n");
      EXPECT_EQ(run.left_in_temp(), std::vector<std::string>{});
      EXPECT_EQ(run.still_running(), std::vector<unsigned long>{});
      EXPECT_TRUE(fs::exists(premature));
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
  EXPECT_EQ(run.hanging().size(), 1u);
  EXPECT_EQ(run.left_in_temp(), std::vector<std::string>{});
  EXPECT_EQ(run.still_running(), std::vector<unsigned long>{});
}
#endif

// Fail-fast: one case fails while the other one's program hangs. The hanging program is ended
// and its case is not reported; the report is the one fail-fast always gave.
TEST(EarlyEnd, FailFastEndsTheRunningProgram) {
  const EarlyEndRun run;
  Launch launch = run.launch({"-Z", "unstable-options", "--fail-fast", "--exact",
                              "golden_list_empty", "golden_unknown_cmd", "--test-threads", "2"},
                             "list.hangs,unknown_cmd.exit_1");
  launch.env.emplace_back("HARNESS_BOOTSTRAP", "1");
  const SuiteRun ended = run_suite(launch);
  EXPECT_EQ(ended.status, 101) << ended.out << ended.err;
  EXPECT_NE(ended.out.find("test golden_unknown_cmd ... FAILED\n"), std::string::npos) << ended.out;
  EXPECT_EQ(ended.out.find("golden_list_empty"), std::string::npos) << ended.out;
  EXPECT_NE(ended.out.find("0 passed; 1 failed; 0 ignored; 0 measured; 13 filtered out"),
            std::string::npos)
      << ended.out;
  EXPECT_EQ(run.hanging().size(), 1u);
  EXPECT_EQ(run.left_in_temp(), std::vector<std::string>{});
  EXPECT_EQ(run.still_running(), std::vector<unsigned long>{});
}

}  // namespace
}  // namespace suite_test
