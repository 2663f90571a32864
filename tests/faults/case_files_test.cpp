// golden_cases through the process boundary: which files are cases, what a passing and a failing
// case file print, bad case files, the steps' input, settings and working folder, the diff, the
// artifacts and bless. Each test writes its case files into a folder of its own and points
// GOLDEN_LIVE_CASES at it, relative to the run's working directory, so reports name them
// "cases/<file>".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "suite_runner.h"
#include "test_support/files.h"
#include "test_support/lines.h"

namespace suite_test {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

using Env = std::vector<std::pair<std::string, std::string>>;

// A folder of case files, and runs of golden_cases on it against the stand-in (or `program`).
class CaseFolder {
 public:
  fs::path root() const { return dir_.path(); }
  fs::path cases() const { return root() / "cases"; }

  void write(const std::string& rel, std::string_view text) const {
    fs::create_directories((cases() / rel).parent_path());
    test_support::write_file(cases() / rel, text);
  }
  std::string read(const std::string& rel) const { return read_file(cases() / rel); }

  SuiteRun run(std::vector<std::string> args, Env env = {},
               const std::string& program = stand_in_path()) const {
    env.insert(env.begin(), {{"GOLDEN_LIVE_CASES", "cases"}, {"KELDA_BINARY", program}});
    return run_suite({.args = std::move(args),
                      .program = golden_cases_path(),
                      .env = env,
                      .cwd = root().string()});
  }

 private:
  platform::TempDir dir_ = temp_dir();
};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

constexpr std::string_view kListEmpty = R"(# list

```console
$ kelda live list
# exit: 0
```

```stderr
No online live agents. Pass --all to include offline.
```
)";

// A folder `repo` in the home, and a step that prints its working directory there.
constexpr std::string_view kRepo = "```dir\nrepo\n```\n\n";
constexpr std::string_view kCwdInRepo = "```console\n# cwd: repo\n$ kelda live cwd\n```\n\n";

// Only `.md` files are cases, named after their path; hidden entries and `.in` folders (copy
// fixtures) are not searched. A malformed file is listed like any other.
TEST(CaseFiles, ListingNamesEveryCaseFileByItsPath) {
  const CaseFolder folder;
  folder.write("b.md", kListEmpty);
  folder.write("a/nested.md", kListEmpty);
  folder.write("a/broken.md", "```console\n");
  folder.write("a/fixture.in/notes.md", kListEmpty);
  folder.write(".hidden.md", kListEmpty);
  folder.write("a/.drafts/draft.md", kListEmpty);
  folder.write("readme.txt", "no case");
  std::string expected = "a/broken: test\na/nested: test\nb: test\n";
#ifndef _WIN32
  // A link to a case file is one (runfiles are links); a link to a folder is not followed.
  fs::create_symlink(folder.cases() / "b.md", folder.cases() / "c.md");
  fs::create_directory_symlink(folder.cases() / "a", folder.cases() / "d");
  expected += "c: test\n";
#endif
  const SuiteRun listed = folder.run({"--list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, expected + "\n" +
                            std::to_string(std::count(expected.begin(), expected.end(), '\n')) +
                            " tests, 0 benchmarks\n");

  const SuiteRun one = folder.run({"--exact", "a/nested"});
  EXPECT_EQ(one.status, 0) << one.out << one.err;
  EXPECT_TRUE(contains(one.out, "test a/nested ... ok\n")) << one.out;
  EXPECT_TRUE(contains(one.out, "1 passed; 0 failed; 0 ignored; 0 measured;")) << one.out;

  const SuiteRun missing = folder.run({"--list"}, {{"GOLDEN_LIVE_CASES", "nowhere"}});
  EXPECT_EQ(missing.status, 101);
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(contains(missing.err, "error: cannot list the case files in ")) << missing.err;
}

// Each kind of mistake fails its own case, placed at its line, and the good file still passes.
TEST(CaseFiles, AMalformedFileFailsItsOwnCaseAtItsLine) {
  const struct {
    const char* name;
    const char* text;
    const char* failure;  // after "cases/<name>.md:"
  } rows[] = {
      {"kind", "```console\n$ kelda live list\n```\n\n```exist\nx\n```\n",
       "5: unknown block kind `exist`; a block is one of console, stdin, stdout, stderr, "
       "contents, exists, absent (a step and its checks) or file, dir, copy (fixtures)"},
      {"open", "text\n```stdout\n$ kelda live list\n",
       "2: the block opened here is never closed (no closing ```)"},
      {"no_command", "```console\n# cwd: repo\n```\n",
       "1: a step without a command; add the line `$ kelda live <arguments>`"},
      {"checks_nothing", "```console\n$ kelda live list\n```\n",
       "2: the case checks nothing; give a step a `# exit:` line, a stdout or stderr block, or a "
       "contents, exists or absent block"},
      {"outside", "```console\n$ kelda live list\n```\n\n```absent\n../elsewhere\n```\n",
       "6: path `../elsewhere` does not stay inside the home: it has a . or .. part"},
      {"late_fixture", "```console\n$ kelda live list\n# exit: 0\n```\n\n```dir\nrepo\n```\n",
       "6: a `dir` block after the first step; fixtures come before it"},
  };
  const CaseFolder folder;
  folder.write("good.md", kListEmpty);
  for (const auto& row : rows) folder.write(std::string(row.name) + ".md", row.text);
  const SuiteRun run = folder.run({"--test-threads", "2"});
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "test good ... ok\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "1 passed; 6 failed")) << run.out;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string shown = "cases/" + std::string(row.name) + ".md";
    const auto report = failure_report(run.out, row.name, shown);
    ASSERT_TRUE(report) << run.out;
    EXPECT_EQ(report->message, shown + ":" + row.failure);
    EXPECT_EQ(std::to_string(report->line), std::string(row.failure).substr(0, 1));
  }
}

constexpr std::string_view kPulse = R"(# pulse-wait

```console
$ kelda live pulse-wait 60
# exit: 0
```

```stdout
Next pulse in 61 seconds.
```
)";

// A failing expectation names the case file and the block's line; GOLDEN_LIVE_DIFF=1 first shows
// the diff from the block to what came, ended by the hint that names the way to run it again.
TEST(CaseFiles, AFailedBlockNamesItsLineAndTheDiffComesWhenAskedFor) {
  const CaseFolder folder;
  folder.write("pulse.md", kPulse);
  const std::string report =
      "thread 'pulse' (1) panicked at cases/pulse.md:8:1:\n"
      "cases/pulse.md:8: stdout differs from the block\n";
  const std::string diff =
      "--- cases/pulse.md:8\n"
      "+++ received stdout\n"
      "@@ -1 +1 @@\n"
      "-Next pulse in 61 seconds.\n"
      "+Next pulse in 60 seconds.\n";
  const SuiteRun plain = folder.run({});
  EXPECT_EQ(plain.status, 101);
  EXPECT_TRUE(contains(plain.out, "---- pulse stdout ----\n\n" + report)) << plain.out;

  // The folder of GOLDEN_LIVE_CASES comes with the command, so that it runs the same file.
  const std::string hint =
      "hint: GOLDEN_LIVE_ARTIFACTS=<dir> GOLDEN_LIVE_CASES=cases again --exact pulse keeps what "
      "the "
      "program printed in <dir>/pulse/; GOLDEN_LIVE_BLESS=1 GOLDEN_LIVE_CASES=cases again --exact "
      "pulse accepts it as the new golden\n";
  const SuiteRun with_diff =
      folder.run({}, {{"GOLDEN_LIVE_DIFF", "1"}, {"GOLDEN_LIVE_RERUN", "again"}});
  EXPECT_EQ(with_diff.status, 101);
  EXPECT_TRUE(contains(with_diff.out, "---- pulse stdout ----\n" + diff + hint + "\n" + report))
      << with_diff.out;
}

// The steps of one file share a home; each gets its own input, variables and working folder,
// and the home's and the program's paths stand as [HOME] and [KELDA].
TEST(CaseFiles, StepsGetTheirInputVariablesAndFolderInOneHome) {
  const CaseFolder folder;
  folder.write("steps.md", std::string(kRepo) + R"(```console
$ kelda live copy-stdin
# exit: 0
```

```stdin
first line
second line
```

```stdout
first line
second line
```

```console
# env: CASE_VALUE=a b=c
$ kelda live env CASE_VALUE
```

```stdout
a b=c
```
)" + std::string(kCwdInRepo) + R"(```stdout
[HOME][..]repo
```

```contents .claude/settings.json
{"env":{"KELDA":"[KELDA]","LIVE":"[KELDA] live"},"hooks":{}}
```
)");
  const SuiteRun run = folder.run({}, {}, test_child_path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "test steps ... ok\n")) << run.out;
}

// Fixtures are made before the first step: files, folders, and copy folders merged into the
// home's root, a link among them copied as the file it leads to. None replaces what is there.
TEST(CaseFiles, FixturesAreMergedIntoTheHomeAndReplaceNothing) {
  const CaseFolder folder;
  folder.write("tree.in/repo/notes/a.txt", "from the copy\n");
  folder.write("tree.in/.vyx/b.txt", "hidden folders too\n");
#ifndef _WIN32
  fs::create_symlink(folder.cases() / "tree.in/repo/notes/a.txt",
                     folder.cases() / "tree.in/repo/link.txt");
#else
  folder.write("tree.in/repo/link.txt", "from the copy\n");
#endif
  folder.write("fixtures.md", R"(```file repo/inline.txt
inline
```

```dir
repo/empty
```

```copy
tree.in
```

```console
$ kelda live list
```

```contents repo/notes/a.txt
from the copy
```

```contents repo/link.txt
from the copy
```

```contents .vyx/b.txt
hidden folders too
```

```contents repo/inline.txt
inline
```

```exists
repo/empty
```
)");
  folder.write("replaces.in/.claude/settings.json", "{}");
  folder.write("replaces.md",
               "```copy\nreplaces.in\n```\n\n```console\n$ kelda live list\n# exit: 0\n```\n");
  const SuiteRun run = folder.run({"--test-threads", "1"});
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "test fixtures ... ok\n")) << run.out;
  const auto report = failure_report(run.out, "replaces", "cases/replaces.md");
  ASSERT_TRUE(report) << run.out;
  EXPECT_EQ(report->message,
            "cases/replaces.md:2: cannot copy `replaces.in/.claude/settings.json` "
            "into the home: the home holds it already");
}

// A failed case file leaves the folder a failed compiled case leaves, under its path: the last
// step's command and what came back, the case file, the diff, and the home.
TEST(CaseFiles, AFailedCaseFileLeavesItsArtifactsUnderItsPath) {
  const CaseFolder folder;
  folder.write("sub/pulse.md", R"(```console
$ kelda live context-save testid kept
# exit: 0
```

)" + std::string(kPulse));
  folder.write("passes.md", kListEmpty);
  const SuiteRun run = folder.run({}, {{"GOLDEN_LIVE_ARTIFACTS", "art"}});
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  const fs::path art = folder.root() / "art";
  EXPECT_EQ(test_support::entry_names(art), std::vector<std::string>{"sub"});
  const fs::path dir = art / "sub" / "pulse";
  EXPECT_EQ(test_support::entry_names(dir),
            (std::vector<std::string>{"command.txt", "exitcode", "golden", "home", "stderr",
                                      "stdout", "stdout.diff"}));
  EXPECT_TRUE(contains(read_file(dir / "command.txt"), " live pulse-wait 60\n"));
  EXPECT_EQ(read_file(dir / "stdout"), "Next pulse in 60 seconds.\n");
  EXPECT_EQ(read_file(dir / "exitcode"), "0\n");
  EXPECT_EQ(read_file(dir / "golden" / "pulse.md"), folder.read("sub/pulse.md"));
  EXPECT_TRUE(read_file(dir / "stdout.diff").starts_with("--- cases/sub/pulse.md:13\n"));
  EXPECT_TRUE(fs::exists(dir / "home/.claude/settings.json"));
  EXPECT_TRUE(fs::exists(dir / "home/.vyx/psyches/tracked/agents/testid/live_context.md"));
}

// Every case file of the project, copied, with expectations changed in three of them and one
// written with CR LF line ends: bless puts back exactly the project's text, wildcards and
// placeholders included, and a second bless changes nothing.
TEST(CaseFiles, BlessRewritesOnlyTheExpectationsAndASecondBlessChangesNothing) {
  const CaseFolder folder;
  const fs::path project_cases = fs::path(project_root()) / "tests" / "cases";
  fs::copy(project_cases, folder.cases(), fs::copy_options::recursive);
  const auto edit = [&folder](const std::string& rel, std::string_view from, std::string_view to) {
    std::string text = folder.read(rel);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << rel << ": " << from;
    folder.write(rel, text.replace(at, from.size(), to));
  };
  edit("context/round_trip.md", "```stdout\n# Live context of testid\n\nSaved [..].\n\nfirst",
       "```stdout\n# Live context of testid\n\nSaved [..].\n\nother");
  edit("context/round_trip.md", "# exit: 1", "# exit: 3");
  edit("pulse_wait/valid.md", "Next pulse in 3600 seconds.", "Next pulse in 36 seconds.");
  edit("list/registered_agents.md", "beta\toffline\t-\t-\n", "");
  std::string crlf;
  for (const char c : folder.read("list/empty.md"))
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  folder.write("list/empty_crlf.md", crlf);
  edit("list/empty_crlf.md", "Pass --all to include offline.", "Pass --all.");

  const Env bless = {{"GOLDEN_LIVE_BLESS", "1"}};
  const SuiteRun first = folder.run({"--test-threads", "4"}, bless);
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  std::vector<std::string> blessed = test_support::lines(first.err);
  std::sort(blessed.begin(), blessed.end());
  EXPECT_EQ(blessed, (std::vector<std::string>{
                         "blessed cases/context/round_trip.md (updated)",
                         "blessed cases/list/empty_crlf.md (updated)",
                         "blessed cases/list/registered_agents.md (updated)",
                         "blessed cases/pulse_wait/valid.md (updated)",
                     }));
  for (const auto& entry : fs::recursive_directory_iterator(project_cases)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), project_cases);
    EXPECT_EQ(read_file(folder.cases() / rel), read_file(entry.path())) << rel;
  }
  EXPECT_EQ(folder.read("list/empty_crlf.md"), crlf);

  const SuiteRun second = folder.run({"--test-threads", "4"}, bless);
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(second.err, "");
  const SuiteRun judged = folder.run({"--test-threads", "4"});
  EXPECT_EQ(judged.status, 0) << judged.out << judged.err;
}

// What bless leaves: placeholders for the home and the program written into empty blocks; what
// it cannot record (a contains block, a path that should exist) fails the case, each at its line.
TEST(CaseFiles, BlessWritesPlaceholdersAndFailsWithWhatItCannotRecord) {
  const CaseFolder folder;
  const std::string before = std::string(kRepo) + std::string(kCwdInRepo) + R"(```stdout
```

```stderr contains
missing
```

```contents .claude/settings.json
```

```exists
nothing-here
```
)";
  folder.write("paths.md", before);
  const SuiteRun run = folder.run({}, {{"GOLDEN_LIVE_BLESS", "1"}}, test_child_path());
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  EXPECT_EQ(run.err, "blessed cases/paths.md (updated)\n");
#ifdef _WIN32
  const std::string cwd = "[HOME]\\repo\n";
#else
  const std::string cwd = "[HOME]/repo\n";
#endif
  std::string after = before;
  after.replace(after.find("```stdout\n") + 10, 0, cwd);
  after.replace(after.find("```contents .claude/settings.json\n") + 34, 0,
                R"({"env":{"KELDA":"[KELDA]","LIVE":"[KELDA] live"},"hooks":{}})"
                "\n");
  EXPECT_EQ(folder.read("paths.md"), after);
  const auto report = failure_report(run.out, "paths", "cases/paths.md");
  ASSERT_TRUE(report) << run.out;
  EXPECT_EQ(report->line, 14u);
  EXPECT_EQ(report->message,
            "cases/paths.md:14: not blessed: stderr does not contain `missing`\n"
            "cases/paths.md:23: nothing-here does not exist after the step");
}

TEST(CaseFiles, BlessIsRefusedUnderCiUnlessForced) {
  const CaseFolder folder;
  folder.write("pulse.md", kPulse);
  const SuiteRun refused = folder.run({}, {{"GOLDEN_LIVE_BLESS", "1"}, {"CI", "true"}});
  EXPECT_EQ(refused.status, 101);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(contains(refused.err, "error: GOLDEN_LIVE_BLESS=1 refused: CI is set"))
      << refused.err;
  EXPECT_EQ(folder.read("pulse.md"), kPulse);

  const SuiteRun forced = folder.run({}, {{"GOLDEN_LIVE_BLESS", "1"}, {"CI", "force"}});
  EXPECT_EQ(forced.status, 0) << forced.out << forced.err;
  EXPECT_TRUE(contains(folder.read("pulse.md"), "Next pulse in 60 seconds.\n"));
}

// Fail-fast ends the run while the program of another case runs (the fake hangs): that case's
// file is left as it is, whatever its program left behind.
TEST(CaseFiles, BlessLeavesAloneAFileWhoseProgramTheRunEnded) {
  const CaseFolder folder;
  const std::string hangs = R"(```console
$ kelda live list
# exit: 7
```
)";
  folder.write("hangs.md", hangs);
  // Not rewritten by bless, so it fails; the fake answers it once the other call hangs.
  folder.write("fails.md", "```console\n$ kelda live list-psyches\n```\n\n```exists\nnone\n```\n");
  const platform::TempDir records = temp_dir();
  const SuiteRun run = folder.run({"-Z", "unstable-options", "--fail-fast", "--test-threads", "2"},
                                  {{"HARNESS_BOOTSTRAP", "1"},
                                   {"GOLDEN_LIVE_BLESS", "1"},
                                   {"FAKE_KELDA_FAULT", "list.hangs"},
                                   {"FAKE_KELDA_HANG_RECORDS", records.path()}},
                                  fake_kelda_path());
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  EXPECT_TRUE(contains(run.err,
                       "bless: left cases/hangs.md alone: the program under test was "
                       "ended before it finished\n"))
      << run.err;
  EXPECT_FALSE(contains(run.err, "blessed")) << run.err;
  EXPECT_EQ(folder.read("hangs.md"), hangs);
}

// GOLDEN_LIVE_TIMEOUT: the program prints, then hangs. Past the limit it is ended and the case
// fails at the step's command with what it printed so far; in bless mode the file stays as it is.
TEST(CaseFiles, AStepPastTheTimeLimitFailsAtItsCommandAndIsNotBlessed) {
  const CaseFolder folder;
  const std::string hangs = "```console\n$ kelda live list\n# exit: 7\n```\n";
  folder.write("hangs.md", hangs);
  const std::string message = "cases/hangs.md:2: " + std::string(kListTimedOut);
  for (const bool blessing : {false, true}) {
    SCOPED_TRACE(blessing ? "bless mode" : "plain");
    Env env = {{"FAKE_KELDA_FAULT", "list.prints_then_hangs"},
               {"GOLDEN_LIVE_TIMEOUT", kListTimeLimit}};
    if (blessing) env.emplace_back("GOLDEN_LIVE_BLESS", "1");
    const SuiteRun run = folder.run({}, env, fake_kelda_path());
    EXPECT_EQ(run.status, 101) << run.out << run.err;
    const auto report = failure_report(run.out, "hangs", "cases/hangs.md");
    ASSERT_TRUE(report) << run.out;
    EXPECT_EQ(report->message, message);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.read("hangs.md"), hangs);
  }
}

}  // namespace
}  // namespace suite_test
