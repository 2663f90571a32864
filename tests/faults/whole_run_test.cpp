// Runs of the whole suite against the fake program (and once against the stand-in): every case
// passes without a fault, a missing program fails every case at its start, sandbox homes vanish
// whatever the program left in them, paths resolve independently of the working directory, and
// a test runner's filter that selects nothing fails every shard.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "suite_runner.h"
#include "test_support/files.h"

namespace suite_test {
namespace {

namespace fs = std::filesystem;

// How the platform layer describes the failure to start this program.
std::string start_failure(const std::string& program) {
  platform::Command command;
  command.program = program;
  try {
    platform::run_captured(command);
  } catch (const std::system_error& error) {
    return error.code().message();
  }
  ADD_FAILURE() << program << " started";
  return {};
}

bool reports_ok(const SuiteRun& run, std::string_view case_name) {
  return run.out.find("test " + std::string(case_name) + " ... ok\n") != std::string::npos;
}

bool has_summary(const SuiteRun& run, std::string_view counts) {
  return run.out.find("test result: ") != std::string::npos &&
         run.out.find(counts) != std::string::npos;
}

using test_support::read_file;

TEST(WholeRun, EveryCasePassesAgainstACorrectProgram) {
  const SuiteRun run = run_suite({});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  for (const CaseInfo& info : kSuiteCases) EXPECT_TRUE(reports_ok(run, info.name)) << info.name;
  EXPECT_TRUE(has_summary(run, "15 passed; 0 failed")) << run.out;
}

TEST(WholeRun, MissingProgramFailsEveryCaseAtItsStart) {
  const platform::TempDir dir = temp_dir();
  const std::string missing = dir.join("no-such-kelda");
  const std::string description = start_failure(missing);
#ifndef _WIN32
  EXPECT_EQ(description, "No such file or directory");
#endif
  const SuiteRun run = run_suite({.env = {{"KELDA_BINARY", missing}}});
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  for (const CaseInfo& info : kSuiteCases) {
    const auto report = failure_report(run.out, info.name);
    ASSERT_TRUE(report.has_value()) << info.name << "\n" << run.out;
    EXPECT_EQ(report->message, std::string(info.start_message) + ": " + description);
    const auto [first, next] = case_lines(info.name);
    EXPECT_GT(report->line, first) << info.name;
    EXPECT_LT(report->line, next) << info.name;
  }
  EXPECT_TRUE(has_summary(run, "0 passed; 15 failed")) << run.out;
}

TEST(WholeRun, SandboxHomesAreRemovedWithoutTouchingWhatLinksPointTo) {
  const platform::TempDir dir = temp_dir();
  const fs::path records = dir.join("homes");
  const fs::path outside = dir.join("outside");
  fs::create_directories(records);
  fs::create_directories(outside / "inner");
  std::ofstream(outside / "keep.txt") << "keep";
  std::ofstream(outside / "inner" / "deep.txt") << "deep";

  // One case fails, the others pass; every one of them leaves litter in its home.
  const SuiteRun run = run_suite({.env = {{"FAKE_KELDA_RECORD_HOME", records.string()},
                                          {"FAKE_KELDA_LITTER", outside.string()},
                                          {"FAKE_KELDA_FAULT", "list.exit_wrong"}}});
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  EXPECT_TRUE(failure_report(run.out, "golden_list_empty").has_value()) << run.out;
  EXPECT_TRUE(has_summary(run, "14 passed; 1 failed")) << run.out;

  std::size_t homes = 0;
  for (const fs::directory_entry& record : fs::directory_iterator(records)) {
    const std::string home = read_file(record.path());
    ++homes;
    std::error_code ec;
    EXPECT_FALSE(fs::exists(fs::symlink_status(home, ec))) << "left behind: " << home;
  }
  EXPECT_EQ(homes, kSuiteCases.size());
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
  EXPECT_EQ(read_file(outside / "inner" / "deep.txt"), "deep");
}

TEST(WholeRun, RelativeProgramPathIsResolvedAgainstTheSuitesWorkingDirectory) {
  const platform::TempDir dir = temp_dir();
  const fs::path name = fs::path(fake_kelda_path()).filename();
  fs::create_directories(fs::path(dir.path()) / "bin");
  fs::copy_file(fake_kelda_path(), fs::path(dir.path()) / "bin" / name);
  const std::string relative = (fs::path("bin") / name).string();

  // Two of the cases start the program from the sandbox's project directory.
  const SuiteRun run =
      run_suite({.args = {"--exact", "golden_list_empty", "fork_no_context_exits_1",
                          "pick_spec_one_offline_agent_emits_auto"},
                 .env = {{"KELDA_BINARY", relative}},
                 .cwd = dir.path()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(has_summary(run, "3 passed; 0 failed")) << run.out;
}

// A relative TEST_TMPDIR is taken from the suite's working directory: the program under test,
// which runs some cases from the home's project directory, gets absolute sandbox paths. The fake
// checks that each home is absolute and directly in FAKE_KELDA_TEMP_DIR; the stand-in passes.
TEST(WholeRun, ARelativeTestTmpdirGivesAbsoluteSandboxHomes) {
  const platform::TempDir dir = temp_dir();
  const fs::path absolute = fs::path(dir.path()) / "rel" / "tmp";
  fs::create_directories(absolute);
  const Launch launches[] = {
      {.env = {{"TEST_TMPDIR", "rel/tmp"}, {"FAKE_KELDA_TEMP_DIR", absolute.string()}},
       .cwd = dir.path()},
      {.env = {{"TEST_TMPDIR", "rel/tmp"}, {"KELDA_BINARY", stand_in_path()}}, .cwd = dir.path()},
  };
  for (const Launch& launch : launches) {
    const SuiteRun run = run_suite(launch);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(has_summary(run, "15 passed; 0 failed")) << run.out;
    EXPECT_TRUE(fs::is_empty(absolute));
  }
}

TEST(WholeRun, GoldenFilesAreFoundFromAnotherWorkingDirectory) {
  const platform::TempDir dir = temp_dir();
  const SuiteRun run = run_suite({.args = {"golden_"}, .cwd = dir.path()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(has_summary(run, "8 passed; 0 failed")) << run.out;
}

// A test runner's filter (TESTBRIDGE_TEST_ONLY) that selects no case of the table is a mistake
// every shard reports, as each sees the whole table; one that selects a case passes in the shards
// that did not get it. Without it, a name filter that selects nothing is a run of nothing.
TEST(WholeRun, RunnerFilterThatSelectsNoCaseFailsEveryShard) {
  const auto selects_none = [](const std::string& filter) {
    return "error: TESTBRIDGE_TEST_ONLY is `" + filter +
           "`, which selects no case of the 15 in the table\n";
  };
  const std::string ran_nothing = "0 passed; 0 failed; 0 ignored; 0 measured; 15 filtered out";
  const platform::TempDir dir = temp_dir();
  std::size_t ran_the_case = 0;
  for (const std::string index : {"0", "1", "2"}) {
    SCOPED_TRACE("shard " + index);
    const std::string status_file = dir.join("status" + index);
    const auto shard_env = [&](const std::string& filter) {
      return std::vector<std::pair<std::string, std::string>>{
          {"TESTBRIDGE_TEST_ONLY", filter},
          {"TEST_TOTAL_SHARDS", "3"},
          {"TEST_SHARD_INDEX", index},
          {"TEST_SHARD_STATUS_FILE", status_file}};
    };
    const SuiteRun mistyped = run_suite({.env = shard_env("golden_lsit_empty")});
    EXPECT_EQ(mistyped.status, 101) << mistyped.out << mistyped.err;
    EXPECT_EQ(mistyped.err, selects_none("golden_lsit_empty"));
    EXPECT_EQ(mistyped.out, "");
    EXPECT_TRUE(fs::exists(status_file));  // the shard still says it knows the protocol

    const SuiteRun one = run_suite({.env = shard_env("golden_list_empty")});
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    if (reports_ok(one, "golden_list_empty")) {
      ++ran_the_case;
      EXPECT_TRUE(has_summary(one, "1 passed; 0 failed; 0 ignored; 0 measured; 14 filtered out"))
          << one.out;
    } else {
      EXPECT_TRUE(has_summary(one, ran_nothing)) << one.out;
    }
  }
  EXPECT_EQ(ran_the_case, 1u);

  // The runner's filter is judged alone: a skip that leaves nothing of it is a run of nothing,
  // and another filter that matches does not hide a mistyped one.
  const SuiteRun skipped = run_suite(
      {.args = {"--skip", "golden_list"}, .env = {{"TESTBRIDGE_TEST_ONLY", "golden_list_empty"}}});
  EXPECT_EQ(skipped.status, 0) << skipped.out << skipped.err;
  EXPECT_TRUE(has_summary(skipped, ran_nothing)) << skipped.out;
  const SuiteRun beside =
      run_suite({.args = {"golden_list"}, .env = {{"TESTBRIDGE_TEST_ONLY", "golden_lsit_empty"}}});
  EXPECT_EQ(beside.status, 101) << beside.out << beside.err;
  EXPECT_EQ(beside.err, selects_none("golden_lsit_empty"));

  const SuiteRun plain = run_suite({.args = {"golden_lsit_empty"}});
  EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
  EXPECT_TRUE(has_summary(plain, ran_nothing)) << plain.out;
}

// KELDA_BINARY that is not valid Unicode counts as unset: the stand-in built with the suite runs,
// and every case passes against it.
TEST(WholeRun, StandInRunsWhenKeldaBinaryIsNotValidUnicode) {
#ifdef _WIN32
  GTEST_SKIP() << "a value that is not valid Unicode cannot be passed on from UTF-8 here";
#endif
  const SuiteRun run = run_suite({.env = {{"KELDA_BINARY", "\xff\xfe"}}});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(has_summary(run, "15 passed; 0 failed")) << run.out;
}

}  // namespace
}  // namespace suite_test
