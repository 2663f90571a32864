// The golden workflow through the real process boundary: the diff of a failed golden, the
// artifacts a failed case leaves, and bless mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "suite_runner.h"
#include "test_support/files.h"
#include "test_support/lines.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace suite_test {
namespace {

// The fake puts the hint line on stdout with CR LF: the golden stdout of golden_list_empty
// (empty) no longer matches.
const Launch kStdoutMismatch{.args = {"--exact", "golden_list_empty", "--test-threads", "1"},
                             .env = {{"FAKE_KELDA_FAULT", "list.hint_on_stdout_crlf"}}};

Launch with_env(Launch launch, std::string name, std::string value) {
  launch.env.emplace_back(std::move(name), std::move(value));
  return launch;
}

// The report without its one timing figure ("finished in 0.05s").
std::string without_time(std::string out) {
  const std::size_t at = out.rfind("finished in ");
  if (at != std::string::npos) out.erase(at, out.find('\n', at) - at);
  return out;
}

TEST(GoldenDiff, AFailedGoldenShowsADiffNamingTheFileOnlyWhenAskedFor) {
  const SuiteRun plain = run_suite(kStdoutMismatch);
  const SuiteRun with_diff = run_suite(with_env(kStdoutMismatch, "GOLDEN_LIVE_DIFF", "1"));
  EXPECT_EQ(plain.status, 101);
  EXPECT_EQ(with_diff.status, 101);
  const std::string diff =
      "--- tests/golden/live/list_empty.stdout\n"
      "+++ received stdout\n"
      "@@ -0,0 +1 @@\n"
      "+No online live agents. Pass --all to include offline.\\r\n";
  // The diff opens the case's captured output, before the failure report; nothing else moves.
  const std::string block = "---- golden_list_empty stdout ----\n";
  const std::size_t at = with_diff.out.find(block + diff + "\nthread 'golden_list_empty'");
  ASSERT_NE(at, std::string::npos) << with_diff.out;
  std::string expected_plain = with_diff.out;
  expected_plain.erase(at + block.size(), diff.size());
  EXPECT_EQ(without_time(plain.out), without_time(expected_plain));
  EXPECT_EQ(plain.out.find("+++ received stdout"), std::string::npos);
}

namespace fs = std::filesystem;

using test_support::read_file;

std::string golden_file(std::string_view name) {
  return read_file(fs::path(project_root()) / "tests/golden/live" / name);
}

TEST(GoldenArtifacts, AFailedCaseLeavesWhatItSawAndItsHomeWithLinksAsLinks) {
  const platform::TempDir dir = temp_dir();
  const std::string root = dir.join("artifacts");
  const SuiteRun run = run_suite({.args = {"--exact", "golden_list_empty", "--test-threads", "1"},
                                  .env = {{"FAKE_KELDA_FAULT", "list.exit_wrong_link_outside"},
                                          {"GOLDEN_LIVE_ARTIFACTS", root}}});
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  const fs::path saved = fs::path(root) / "golden_list_empty";
  const std::string command = read_file(saved / "command.txt");
  EXPECT_NE(command.find(fake_kelda_path() + " live list\n"), std::string::npos) << command;
  EXPECT_NE(command.find("HOME="), std::string::npos) << command;
  EXPECT_EQ(read_file(saved / "exitcode"), "1\n");
  EXPECT_EQ(read_file(saved / "stdout"), golden_file("list_empty.stdout"));
  EXPECT_EQ(read_file(saved / "stderr"), "No online live agents. Pass --all to include offline.\n");
  EXPECT_EQ(read_file(saved / "golden/list_empty.exitcode"), golden_file("list_empty.exitcode"));
  // The exit code failed first: stdout was never compared, so there is no stdout diff.
  EXPECT_FALSE(fs::exists(saved / "stdout.diff"));
  EXPECT_EQ(read_file(saved / "home/.claude/settings.json").substr(0, 8), "{\"env\":{");
#ifndef _WIN32
  // The home's link to its parent directory is copied as a link, not followed. (Not on Windows:
  // the fake cannot make the link where these tests run, under wine, which makes no symbolic
  // links; the Windows platform tests cover copying links where the system can make them.)
  ASSERT_TRUE(fs::is_symlink(saved / "home/outside"));
  EXPECT_FALSE(fs::is_directory(fs::symlink_status(saved / "home/outside")));
#endif
  // A second, passing run removes what the failed one left.
  const SuiteRun passing = run_suite(
      {.args = {"--exact", "golden_list_empty"}, .env = {{"GOLDEN_LIVE_ARTIFACTS", root}}});
  EXPECT_EQ(passing.status, 0) << passing.out;
  EXPECT_FALSE(fs::exists(saved));
}

TEST(GoldenArtifacts, AStdoutMismatchLeavesTheDiff) {
  const platform::TempDir dir = temp_dir();
  const SuiteRun run =
      run_suite(with_env(kStdoutMismatch, "GOLDEN_LIVE_ARTIFACTS", dir.join("artifacts")));
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(read_file(fs::path(dir.join("artifacts")) / "golden_list_empty/stdout.diff"),
            "--- tests/golden/live/list_empty.stdout\n+++ received stdout\n@@ -0,0 +1 @@\n"
            "+No online live agents. Pass --all to include offline.\\r\n");
}

Launch failing_list_empty(const std::string& fault, const std::string& artifacts) {
  return {.args = {"--exact", "golden_list_empty", "--test-threads", "1"},
          .env = {{"FAKE_KELDA_FAULT", fault}, {"GOLDEN_LIVE_ARTIFACTS", artifacts}}};
}

#ifndef _WIN32  // the fake cannot make links under wine, where the Windows build runs these
// While the case runs, the fake plants links where its artifacts go, each to the folder that
// holds the artifacts folder: nothing reaches that folder, and each refusal is one warning line.
TEST(GoldenArtifacts, NothingIsWrittenThroughALinkPlantedWhileTheCaseRuns) {
  const struct {
    const char* fault;
    std::vector<std::string> links;       // under the case's folder; "" for the folder itself
    std::vector<std::string> left_there;  // what the case's folder holds afterwards
  } rows[] = {
      {"list.exit_wrong_links_in_artifacts", {""}, {}},
      {"list.exit_wrong_links_below_artifacts",
       {"golden", "home"},
       {"command.txt", "exitcode", "golden", "home", "stderr", "stdout"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    const platform::TempDir dir = temp_dir();
    const std::string root = dir.join("artifacts");
    const SuiteRun run = run_suite(failing_list_empty(row.fault, root));
    EXPECT_EQ(run.status, 101) << run.out << run.err;
    EXPECT_EQ(test_support::entry_names(dir.path()), std::vector<std::string>{"artifacts"});
    const fs::path saved = fs::path(root) / "golden_list_empty";
    std::string warnings;
    for (const std::string& link : row.links) {
      const fs::path at = link.empty() ? saved : saved / link;
      EXPECT_TRUE(fs::is_symlink(at)) << at;
      warnings +=
          "warning: the artifacts of golden_list_empty were not all written: " + at.string() +
          ": a link stands there, and nothing is written through a link\n";
    }
    EXPECT_EQ(run.err, warnings);
    if (!row.left_there.empty()) {
      EXPECT_EQ(test_support::entry_names(saved), row.left_there);
      EXPECT_EQ(read_file(saved / "exitcode"), "1\n");
    }
  }
}
#endif

// The limit counts every file the artifacts would hold, in the order they are written; what does
// not fit is left out whole and listed.
TEST(GoldenArtifacts, TheSizeLimitLeavesOutWhatDoesNotFitAndListsIt) {
  const platform::TempDir dir = temp_dir();
  const std::string root = dir.join("artifacts");
  Launch launch = failing_list_empty("list.exit_wrong", root);
  launch.env.emplace_back("GOLDEN_LIVE_ARTIFACTS_MAX", "12");
  const SuiteRun run = run_suite(launch);
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  const fs::path saved = fs::path(root) / "golden_list_empty";
  EXPECT_EQ(run.err,
            "warning: 3 files left out of the artifacts of golden_list_empty to stay "
            "within GOLDEN_LIVE_ARTIFACTS_MAX (12 bytes), listed in " +
                (saved / "left_out.txt").string() + "\n");
  // Written while they fit: stdout (empty), exitcode and the golden exit code, 2 bytes each.
  EXPECT_EQ(test_support::entry_names(saved),
            (std::vector<std::string>{"exitcode", "golden", "home", "left_out.txt", "stdout"}));
  EXPECT_EQ(read_file(saved / "exitcode"), "1\n");
  EXPECT_EQ(read_file(saved / "golden/list_empty.exitcode"), golden_file("list_empty.exitcode"));
  EXPECT_EQ(test_support::entry_names(saved / "home"), std::vector<std::string>{".claude"});
  EXPECT_TRUE(fs::is_empty(saved / "home/.claude"));

  const std::vector<std::string> note = test_support::lines(read_file(saved / "left_out.txt"));
  ASSERT_EQ(note.size(), 4u) << read_file(saved / "left_out.txt");
  EXPECT_EQ(note[0], "Left out to stay within GOLDEN_LIVE_ARTIFACTS_MAX (12 bytes):");
  EXPECT_TRUE(note[1].starts_with("command.txt: ")) << note[1];
  EXPECT_EQ(note[2], "stderr: 54 bytes");
  // The settings file holds 46 bytes and the program's path twice.
  EXPECT_EQ(note[3], "home/.claude/settings.json: " +
                         std::to_string(46 + 2 * fake_kelda_path().size()) + " bytes");
}

// A sparse file of 1 TiB in the home: past the default limit it is left out and noted; within a
// limit raised past it, it is copied as it is, holes as holes.
TEST(GoldenArtifacts, ASparseFileOfATebibyteCostsNoDisk) {
  const platform::TempDir dir = temp_dir();
  const std::string root = dir.join("artifacts");
  const fs::path saved = fs::path(root) / "golden_list_empty";
  const SuiteRun run = run_suite(failing_list_empty("list.exit_wrong_sparse_file", root));
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  EXPECT_EQ(run.err,
            "warning: 1 file left out of the artifacts of golden_list_empty to stay "
            "within GOLDEN_LIVE_ARTIFACTS_MAX (1073741824 bytes), listed in " +
                (saved / "left_out.txt").string() + "\n");
  EXPECT_EQ(read_file(saved / "left_out.txt"),
            "Left out to stay within GOLDEN_LIVE_ARTIFACTS_MAX (1073741824 bytes):\n"
            "home/sparse.bin: 1099511627776 bytes\n");
  EXPECT_FALSE(fs::exists(saved / "home/sparse.bin"));
  EXPECT_TRUE(fs::exists(saved / "home/.claude/settings.json"));
#ifndef _WIN32  // the Windows build copies files byte for byte: a tebibyte it would write
  Launch raised = failing_list_empty("list.exit_wrong_sparse_file", root);
  raised.env.emplace_back("GOLDEN_LIVE_ARTIFACTS_MAX", "2199023255552");
  const SuiteRun copied = run_suite(raised);
  EXPECT_EQ(copied.status, 101) << copied.out << copied.err;
  EXPECT_EQ(copied.err, "");
  const fs::path sparse = saved / "home/sparse.bin";
  EXPECT_EQ(fs::file_size(sparse), std::uintmax_t{1} << 40);
  std::ifstream in(sparse, std::ios::binary);
  std::string start(13, '\0');
  in.read(start.data(), 13);
  EXPECT_EQ(start, "sparse start\n");
  struct stat st;
  ASSERT_EQ(::stat(sparse.c_str(), &st), 0);
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "blocks: " << st.st_blocks;
  EXPECT_FALSE(fs::exists(saved / "left_out.txt"));
#endif
}

TEST(GoldenArtifacts, AMalformedSizeLimitEndsTheRunBeforeAnyCase) {
  for (const char* value : {"512M", "-1", "+5", "1e9", " 5", "18446744073709551616"}) {
    SCOPED_TRACE(value);
    const SuiteRun run = run_suite(
        {.args = {"--exact", "golden_list_empty"}, .env = {{"GOLDEN_LIVE_ARTIFACTS_MAX", value}}});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: GOLDEN_LIVE_ARTIFACTS_MAX is `" + std::string(value) +
                           "`, should be a number of bytes (decimal digits, no suffix).\n");
  }
}

// A copy of the golden files under a Bazel-like runfiles tree, where the suite finds them when
// TEST_SRCDIR and TEST_WORKSPACE say so.
class GoldenBless : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(goldens_.parent_path());
    fs::copy(fs::path(project_root()) / "tests/golden/live", goldens_);
  }
  Launch bless(std::vector<std::pair<std::string, std::string>> extra = {}) const {
    Launch launch{
        .args = {"--test-threads", "1"},
        .env = {
            {"TEST_SRCDIR", dir_.path()}, {"TEST_WORKSPACE", "ws"}, {"GOLDEN_LIVE_BLESS", "1"}}};
    for (auto& entry : extra) launch.env.push_back(std::move(entry));
    return launch;
  }
  const platform::TempDir dir_ = temp_dir();
  fs::path goldens_ = fs::path(dir_.join("ws")) / "tests/golden/live";
};

TEST_F(GoldenBless, RewritesOnlyWhatDiffersAndASecondRunChangesNothing) {
  std::ofstream(goldens_ / "list_empty.stdout", std::ios::binary) << "stale\n";
  std::ofstream(goldens_ / "context_save.exitcode", std::ios::binary) << "7\n";
  // A definite time a day back: a zero file time means "leave unchanged" to Windows.
  const auto old_time =
      fs::last_write_time(goldens_ / "clear_psyche_none.exitcode") - std::chrono::hours(24);
  fs::last_write_time(goldens_ / "clear_psyche_none.exitcode", old_time);

  const SuiteRun first = run_suite(bless());
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("15 passed; 0 failed"), std::string::npos) << first.out;
  EXPECT_EQ(first.err,
            "blessed tests/golden/live/context_save.exitcode (updated)\n"
            "blessed tests/golden/live/list_empty.stdout (updated)\n");
  for (const auto& entry : fs::directory_iterator(goldens_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(read_file(entry.path()), golden_file(name)) << name;
  }
  EXPECT_EQ(fs::last_write_time(goldens_ / "clear_psyche_none.exitcode"), old_time);

  const SuiteRun second = run_suite(bless());
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(second.err, "");
}

// A bless killed while it wrote leaves its temporary file beside the golden files. The next
// bless removes it, and only it: the temporary file of a process that still runs (this test's,
// for the suite) may still be being written.
TEST_F(GoldenBless, RemovesWhatABlessCutShortLeftThereAndNothingElse) {
  // No process has this id: above Linux's largest, and not a multiple of four as Windows' are.
  const std::string stale = ".tmp-999999999-Ab12Cd";
  const std::string running = ".tmp-" + std::to_string(platform::process_id()) + "-Ab12Cd";
  std::ofstream(goldens_ / stale, std::ios::binary) << "half a golden";
  std::ofstream(goldens_ / running, std::ios::binary) << "being written";

  Launch launch = bless();
  launch.args = {"--exact", "golden_list_empty"};
  const SuiteRun run = run_suite(launch);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err,
            "bless: removed tests/golden/live/" + stale + ", left by a bless that was cut short\n");
  EXPECT_FALSE(fs::exists(goldens_ / stale));
  EXPECT_EQ(read_file(goldens_ / running), "being written");
}

TEST_F(GoldenBless, RefusedUnderCiUnlessForced) {
  std::ofstream(goldens_ / "list_empty.stdout", std::ios::binary) << "stale\n";
  const SuiteRun refused = run_suite(bless({{"CI", "true"}}));
  EXPECT_EQ(refused.status, 101);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("error: GOLDEN_LIVE_BLESS=1 refused: CI is set"), std::string::npos)
      << refused.err;
  EXPECT_EQ(read_file(goldens_ / "list_empty.stdout"), "stale\n");

  const SuiteRun forced = run_suite(bless({{"CI", "force"}}));
  EXPECT_EQ(forced.status, 0) << forced.out << forced.err;
  EXPECT_EQ(read_file(goldens_ / "list_empty.stdout"), golden_file("list_empty.stdout"));
}

}  // namespace
}  // namespace suite_test
