// The golden workflow through the real process boundary: the diff of a failed golden, the
// artifacts a failed case leaves, and bless mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "golden/artifacts.h"
#include "golden/locate.h"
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

// The running golden_live as the hint names it: relative to the project root.
std::string golden_live_shown() {
  return golden::shown_path(golden_live_path(), {project_root()});
}

// With GOLDEN_LIVE_DIFF=1 a failed golden's diff, ended by the hint, opens the case's captured
// output, before the failure report; nothing else moves, and without it nothing is added.
TEST(GoldenDiff, AFailedGoldenShowsADiffAndAHintOnlyWhenAskedFor) {
  const platform::TempDir dir = temp_dir();
  const std::string kept = golden::case_artifacts_dir(dir.join("out"), "golden_list_empty") + "/";
  const Launch wrong_exit{.args = {"--exact", "golden_list_empty", "--test-threads", "1"},
                          .env = {{"FAKE_KELDA_FAULT", "list.exit_wrong"}}};
  const struct {
    Launch launch;
    std::vector<std::pair<std::string, std::string>> env;
    std::string block;
  } rows[] = {
      {kStdoutMismatch,
       {},
       "--- tests/golden/live/list_empty.stdout\n"
       "+++ received stdout\n"
       "@@ -0,0 +1 @@\n"
       "+No online live agents. Pass --all to include offline.\\r\n"
       "hint: GOLDEN_LIVE_ARTIFACTS=<dir> " +
           golden_live_shown() +
           " --exact golden_list_empty keeps what the program printed in "
           "<dir>/golden_list_empty/; GOLDEN_LIVE_BLESS=1 " +
           golden_live_shown() + " --exact golden_list_empty accepts it as the new golden\n"},
      // The command scripts/run.sh names, and the artifacts this run already keeps.
      {wrong_exit,
       {{"GOLDEN_LIVE_RERUN", "scripts/run.sh"}, {"GOLDEN_LIVE_ARTIFACTS", dir.join("out")}},
       "--- tests/golden/live/list_empty.exitcode\n"
       "+++ received exit code\n"
       "@@ -1 +1 @@\n"
       "-0\n"
       "+1\n"
       "hint: what the program printed is kept in " +
           kept +
           "; GOLDEN_LIVE_BLESS=1 scripts/run.sh --exact golden_list_empty accepts it as the new "
           "golden\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.block);
    Launch plain_launch = row.launch;
    for (const auto& [name, value] : row.env) plain_launch = with_env(plain_launch, name, value);
    const SuiteRun plain = run_suite(plain_launch);
    const SuiteRun with_diff = run_suite(with_env(plain_launch, "GOLDEN_LIVE_DIFF", "1"));
    EXPECT_EQ(plain.status, 101);
    EXPECT_EQ(with_diff.status, 101);
    const std::string heading = "---- golden_list_empty stdout ----\n";
    const std::size_t at = with_diff.out.find(heading + row.block + "\nthread 'golden_list_empty'");
    ASSERT_NE(at, std::string::npos) << with_diff.out;
    std::string expected_plain = with_diff.out;
    expected_plain.erase(at + heading.size(), row.block.size());
    EXPECT_EQ(without_time(plain.out), without_time(expected_plain));
    EXPECT_EQ(plain.out.find("hint: "), std::string::npos);
  }
}

namespace fs = std::filesystem;

using test_support::read_file;

// The XML_OUTPUT_FILE document as a dashboard reads it (python3's XML parser): per case its
// name, whether its time is more than zero, and its failure message.
constexpr const char* kJunitReader = R"(
import sys, xml.dom.minidom
for case in xml.dom.minidom.parse(sys.argv[1]).getElementsByTagName("testcase"):
    failures = case.getElementsByTagName("failure")
    message = failures[0].getAttribute("message") if failures else None
    print(case.getAttribute("name"), float(case.getAttribute("time")) > 0, repr(message))
)";

// Without GOLDEN_LIVE_DIFF, the document's message for a golden mismatch names the file and
// holds the diff and the hint, where the console shows byte lists; every case has its time.
TEST(GoldenJunit, AMismatchNamesTheGoldenFileAndHoldsTheDiffAndEveryCaseItsTime) {
  if (std::system("python3 -c 'import xml.dom.minidom' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 with its XML modules is not installed";
  }
  const platform::TempDir dir = temp_dir();
  const std::string file = dir.join("run.xml");
  Launch launch{.args = {"--test-threads", "4"},
                .env = {{"FAKE_KELDA_FAULT", "list.hint_on_stdout_crlf"},
                        {"XML_OUTPUT_FILE", file},
                        {"GOLDEN_LIVE_RERUN", "scripts/run.sh"}}};
  const SuiteRun run = run_suite(launch);
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  EXPECT_EQ(run.out.find("+++ received stdout"), std::string::npos) << run.out;

  std::ofstream(dir.join("reader.py")) << kJunitReader;
  const std::string read = dir.join("read");
  ASSERT_EQ(std::system(("python3 " + dir.join("reader.py") + " " + file + " > " + read).c_str()),
            0);
  std::vector<std::string> cases = test_support::lines(read_file(read));
  ASSERT_EQ(cases.size(), kSuiteCases.size()) << read_file(read);
  for (const CaseInfo& info : kSuiteCases) {
    const std::string message =
        info.name == "golden_list_empty"
            ? "'tests/golden/live/list_empty.stdout does not match the received stdout\\n"
              "--- tests/golden/live/list_empty.stdout\\n+++ received stdout\\n@@ -0,0 +1 @@\\n"
              "+No online live agents. Pass --all to include offline.\\\\r\\n"
              "hint: GOLDEN_LIVE_ARTIFACTS=<dir> scripts/run.sh --exact golden_list_empty keeps "
              "what the program printed in <dir>/golden_list_empty/; GOLDEN_LIVE_BLESS=1 "
              "scripts/run.sh --exact golden_list_empty accepts it as the new golden'"
            : "None";
    EXPECT_NE(std::find(cases.begin(), cases.end(), std::string(info.name) + " True " + message),
              cases.end())
        << info.name << " in\n"
        << read_file(read);
  }
}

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

#ifndef _WIN32  // command.txt is a POSIX shell script
// A case whose fixture lives in its home: command.txt, run from elsewhere, reruns the program in
// a fresh copy of the saved home/ and gets what the case got, while home/ stays as it was. The
// stand-in is the program, named relative to the suite's working directory (command.txt names
// it absolute); the golden exit code, in a runfiles copy, says 3, so the case fails.
TEST(GoldenArtifacts, CommandTxtRerunsTheCaseInACopyOfTheSavedHome) {
  const platform::TempDir dir = temp_dir();
  const fs::path goldens = golden_copy(fs::path(dir.join("rf")) / "ws");
  std::ofstream(goldens / "psyche_download_exists.exitcode") << "3\n";
  const std::string root = dir.join("artifacts");
  const SuiteRun run = run_suite(
      {.args = {"--exact", "golden_psyche_download_exists"},
       .env = {{"KELDA_BINARY", fs::relative(stand_in_path(), fs::current_path()).string()},
               {"TEST_SRCDIR", dir.join("rf")},
               {"TEST_WORKSPACE", "ws"},
               {"GOLDEN_LIVE_ARTIFACTS", root}}});
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  const fs::path saved = fs::path(root) / "golden_psyche_download_exists";
  const std::string script = read_file(saved / "command.txt");
  const std::string first = script.substr(0, script.find('\n'));
  const std::string named = "# Runs the case's last command again: ";
  ASSERT_TRUE(first.starts_with(named) && first.ends_with(" live psyche-download testid"))
      << script;
  EXPECT_TRUE(
      fs::equivalent(first.substr(named.size(), first.size() - named.size() - 28), stand_in_path()))
      << first;
  const std::vector<std::string> home_before = test_support::entry_names(saved / "home");

  const SuiteRun rerun = run_suite({.env = {{"KELDA_BINARY", ""}},
                                    .cwd = dir.path(),
                                    .shell_script = "exec sh " + (saved / "command.txt").string()});
  EXPECT_EQ(std::to_string(rerun.status) + "\n", read_file(saved / "exitcode")) << rerun.err;
  EXPECT_EQ(rerun.out, read_file(saved / "stdout"));
  EXPECT_EQ(rerun.out, "test context");
  EXPECT_EQ(rerun.err, read_file(saved / "stderr"));
  EXPECT_EQ(test_support::entry_names(saved / "home"), home_before);
  EXPECT_EQ(read_file(saved / "rerun-home/.vyx/psyches/tracked/agents/testid/live_context.md"),
            "test context");
}
#endif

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

// GOLDEN_LIVE_ORPHANS=1 on a runfiles copy of the golden files with a leftover beside them: only
// a passing run of the whole table judges it (not a filtered or sharded one), and a hidden file
// (a bless's temporary one) is no leftover.
TEST(GoldenOrphans, AWholeRunFailsForEachGoldenFileNoCaseRead) {
  const platform::TempDir dir = temp_dir();
  const fs::path goldens = golden_copy(fs::path(dir.join("rf")) / "ws");
  std::ofstream(goldens / ".tmp-1-Ab12Cd") << "being written";
  const std::vector<std::pair<std::string, std::string>> env = {
      {"TEST_SRCDIR", dir.join("rf")}, {"TEST_WORKSPACE", "ws"}, {"GOLDEN_LIVE_ORPHANS", "1"}};
  std::vector<std::pair<std::string, std::string>> one_shard = env;
  one_shard.insert(one_shard.end(), {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}});
  const std::string leftover =
      "error: tests/golden/live/renamed_case.stdout: no case read this golden file "
      "(GOLDEN_LIVE_ORPHANS=1); remove it, or name it after the case that should read it\n";
  const struct {
    const char* what;
    bool with_leftover;
    Launch launch;
    int status;
    std::string err;
  } rows[] = {
      {"whole run, a leftover", true, {.env = env}, 101, leftover},
      {"whole run, none", false, {.env = env}, 0, ""},
      {"filtered run", true, {.args = {"--exact", "golden_list_empty"}, .env = env}, 0, ""},
      {"one shard of two", true, {.env = one_shard}, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.with_leftover) {
      std::ofstream(goldens / "renamed_case.stdout") << "old\n";
    } else {
      fs::remove(goldens / "renamed_case.stdout");
    }
    const SuiteRun run = run_suite(row.launch);
    EXPECT_EQ(run.status, row.status) << run.out << run.err;
    EXPECT_EQ(run.err, row.err);
    EXPECT_NE(run.out.find("test result: ok."), std::string::npos) << run.out;
  }
}

// A copy of the golden files in a workspace of its own, and a Bazel-like runfiles tree of links
// to them (copies on Windows, where these tests run under wine, which makes no links): bless as
// under `bazel run`, which names the workspace (BUILD_WORKSPACE_DIRECTORY) beside the runfiles.
class GoldenBless : public testing::Test {
 protected:
  void SetUp() override {
    golden_copy(dir_.join("ws"));
    fs::create_directories(runfiles_);
    for (const auto& entry : fs::directory_iterator(goldens_)) {
#ifdef _WIN32
      fs::copy(entry.path(), runfiles_ / entry.path().filename());
#else
      fs::create_symlink(entry.path(), runfiles_ / entry.path().filename());
#endif
    }
  }
  Launch bless(std::vector<std::pair<std::string, std::string>> extra = {}) const {
    Launch launch{.args = {"--test-threads", "1"},
                  .env = {{"TEST_SRCDIR", dir_.join("runfiles")},
                          {"TEST_WORKSPACE", "ws"},
                          {"BUILD_WORKSPACE_DIRECTORY", dir_.join("ws")},
                          {"GOLDEN_LIVE_BLESS", "1"}}};
    for (auto& entry : extra) launch.env.push_back(std::move(entry));
    return launch;
  }
  // The runfiles tree as Bazel left it: every golden file a link (a copy on Windows).
  void expect_runfiles_untouched() const {
    for (const auto& entry : fs::directory_iterator(goldens_)) {
      const fs::path in_runfiles = runfiles_ / entry.path().filename();
#ifndef _WIN32
      EXPECT_TRUE(fs::is_symlink(in_runfiles)) << in_runfiles;
#else
      EXPECT_EQ(read_file(in_runfiles), golden_file(entry.path().filename().string()));
#endif
    }
  }
  const platform::TempDir dir_ = temp_dir();
  fs::path goldens_ = fs::path(dir_.join("ws")) / "tests/golden/live";
  fs::path runfiles_ = fs::path(dir_.join("runfiles")) / "ws/tests/golden/live";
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
  expect_runfiles_untouched();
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

// Refused before any case runs: under CI, and under `bazel test`, where only the runfiles are
// within reach (no workspace named).
TEST_F(GoldenBless, RefusedUnderCiUnlessForcedAndUnderBazelTest) {
  std::ofstream(goldens_ / "list_empty.stdout", std::ios::binary) << "stale\n";
  const struct {
    std::vector<std::pair<std::string, std::string>> env;
    std::string error;
  } rows[] = {
      {{{"CI", "true"}}, "error: GOLDEN_LIVE_BLESS=1 refused: CI is set"},
      {{{"BUILD_WORKSPACE_DIRECTORY", ""}, {"TEST_TARGET", "//:golden_live"}},
       "error: GOLDEN_LIVE_BLESS=1 refused: under `bazel test` the golden files are links in the "
       "runfiles tree, which bless must not replace, and the workspace is out of reach; bless "
       "through `bazel run`, which writes the workspace's golden files: GOLDEN_LIVE_BLESS=1 bazel "
       "run //:golden_live\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    const SuiteRun refused = run_suite(bless(row.env));
    EXPECT_EQ(refused.status, 101);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(refused.err.starts_with(row.error)) << refused.err;
    EXPECT_EQ(read_file(goldens_ / "list_empty.stdout"), "stale\n");
    expect_runfiles_untouched();
  }

  const SuiteRun forced = run_suite(bless({{"CI", "force"}}));
  EXPECT_EQ(forced.status, 0) << forced.out << forced.err;
  EXPECT_EQ(read_file(goldens_ / "list_empty.stdout"), golden_file("list_empty.stdout"));
}

}  // namespace
}  // namespace suite_test
