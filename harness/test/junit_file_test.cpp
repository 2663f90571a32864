// The JUnit file beside the console report (XML_OUTPUT_FILE), seen from outside: the fixture run
// as a child with and without the variable, the file read back by a real XML parser.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "test_support/files.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Env = std::vector<std::pair<std::string, std::string>>;

// What a dashboard reads: the suite's attributes, then per case its class, name, failure type and
// message, and whether the failure holds the captured output.
constexpr const char* kReader = R"(
import re, sys, xml.dom.minidom
doc = xml.dom.minidom.parse(sys.argv[1])
suite = doc.getElementsByTagName("testsuite")[0]
print("suite", suite.getAttribute("name"), suite.getAttribute("tests"),
      suite.getAttribute("failures"),
      bool(re.fullmatch(r"\d+(\.\d+)?", suite.getAttribute("time"))),
      bool(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", suite.getAttribute("timestamp"))))
for case in doc.getElementsByTagName("testcase"):
    failures = case.getElementsByTagName("failure")
    line = [case.getAttribute("classname"), case.getAttribute("name")]
    if failures:
        f = failures[0]
        body = "".join(c.data for c in f.childNodes)
        line += [f.getAttribute("type"), repr(f.getAttribute("message")),
                 "panicked" in body]
    print("|".join(str(part) for part in line))
)";

// Replaces what differs between two runs of the same fixture: thread numbers, source positions and
// decimal times. For example, "' (812) panicked at a.cpp:9:5" becomes "' (N) panicked at
// a.cpp:L:C". Whole numbers elsewhere stay, so a changed count of cases still shows up.
std::string masked(std::string text) {
  text = std::regex_replace(text, std::regex(R"(' \(\d+\) panicked at )"), "' (N) panicked at ");
  text = std::regex_replace(text, std::regex(R"(\.cpp:\d+:\d+)"), ".cpp:L:C");
  text = std::regex_replace(text, std::regex(R"(\d+\.\d+s?)"), "T");
  return text;
}

// Each test starts the fixture program as a child process, so the environment variable is set for
// that child alone and the test process keeps its own environment.
class JunitFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The import is tried, not just the interpreter, since the reader script needs the XML module.
    // A skip in SetUp also keeps the test body from running.
    if (std::system("python3 -c 'import xml.dom.minidom' >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "python3 with its XML modules is not installed";
    }
  }

  // Every outcome of the "reports" table, one worker, with a tiny unit time limit.
  platform::Finished run(Args args, Env env) const {
    // Both vectors are taken by value, so adding to them does not touch the caller's. The shared
    // options go in front of the caller's. A single worker keeps the cases in a fixed order,
    // without which two runs could not be compared.
    args.insert(args.begin(), {"-Zunstable-options", "--ensure-time", "--test-threads", "1"});
    env.insert(env.end(), {{"FIXTURE_TABLE", "reports"},
                           {"HARNESS_BACKTRACE", "0"},
                           {"HARNESS_BOOTSTRAP", "1"},
                           {"HARNESS_UNIT_TIME", "50,100"}});
    return platform::run_captured({HARNESS_FIXTURE, std::move(args), std::move(env), {}});
  }

  // Returns what the reader script prints for the file. Standard error goes into the same text, so
  // a parser's complaint appears in the failed comparison.
  std::string read_back(const fs::path& file) const {
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // on disk before python opens it.
    std::ofstream(work_ / "reader.py") << kReader;
    const std::string command = "python3 " + (work_ / "reader.py").string() + " " + file.string() +
                                " > " + (work_ / "read").string() + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return test_support::read_file(work_ / "read");
  }

  // Must stay above work_: members are initialised in order of declaration, and work_ is taken
  // from this one.
  const platform::TempDir dir_ = test_support::temp_dir("junit_file_");
  const fs::path work_ = dir_.path();
};

TEST_F(JunitFile, ConsoleStaysAsItIsAndTheFileCarriesWhatDashboardsShow) {
  const fs::path file = work_ / "run.xml";
  // The file must be the same whichever format the console uses, so one expected text serves all
  // four rounds, "junit" on the console included.
  for (const char* format : {"pretty", "terse", "json", "junit"}) {
    SCOPED_TRACE(format);
    const platform::Finished plain = run({"--format", format}, {});
    const platform::Finished with_file =
        run({"--format", format}, {{"XML_OUTPUT_FILE", file.string()}});
    // Standard output is masked before comparing, but standard error must match exactly: writing
    // the file may not add a single message there.
    EXPECT_EQ(masked(std::string(with_file.out.view())), masked(std::string(plain.out.view())));
    EXPECT_EQ(with_file.err.view(), plain.err.view());
    EXPECT_EQ(with_file.exit_code, 101);
    ASSERT_TRUE(fs::exists(file));

    // Six case lines follow a suite count of 7, because the JUnit form counts an ignored case
    // without writing an element for it. The last column is True only where the failure body holds
    // a panic report; the other two failures take their message from the outcome.
    EXPECT_EQ(read_back(file),
              "suite harness_fixture 7 3 True True\n"
              "harness_fixture.reports|expected_failure_passes|assert|"
              "'test did not panic as expected at harness/test/harness_fixture.cpp:121:4'|False\n"
              "harness_fixture.reports|fails_quoted|assert|'wanted \"x\"'|True\n"
              "harness_fixture.reports|passes\n"
              "harness_fixture.reports|prints\n"
              "harness_fixture.reports|sleeps|timeout|'time limit exceeded'|False\n"
              "harness_fixture.integration|whole_name\n");
    // Without this, the existence check of the next round would be satisfied by the file left over
    // from this one.
    fs::remove(file);
  }
}

// The document is written beside the file and renamed over it, so a reader sees the old file or
// the new one whole: one that opened the old file before the run still reads it unchanged, and
// nothing is left beside the new one.
TEST_F(JunitFile, TheDocumentReplacesTheFileWholeAndLeavesNothingBeside) {
  const fs::path file = work_ / "out" / "run.xml";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "old document";
#ifndef _WIN32  // a file held open on Windows cannot be replaced
  std::ifstream reader(file, std::ios::binary);
  ASSERT_TRUE(reader);
#endif
  const platform::Finished run_result = run({}, {{"XML_OUTPUT_FILE", file.string()}});
  EXPECT_EQ(run_result.exit_code, 101);
  EXPECT_TRUE(test_support::read_file(file).starts_with("<?xml version=\"1.0\"")) << file;
  std::vector<fs::path> beside{fs::directory_iterator(file.parent_path()), {}};
  EXPECT_EQ(beside, std::vector<fs::path>{file});
#ifndef _WIN32
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old document");
#endif
}

TEST_F(JunitFile, UnwritableFileIsAnOutputError) {
  // The directory "missing" is never created, so the file cannot be opened.
  const platform::Finished run_result =
      run({}, {{"XML_OUTPUT_FILE", (work_ / "missing" / "run.xml").string()}});
  // Only the fixed start of the message is compared, as the rest depends on the system's error
  // text. Exit code 101 alone would prove nothing, since a run with failing cases ends with it
  // too.
  EXPECT_NE(run_result.err.view().find("error: io error when listing tests: "), std::string::npos)
      << run_result.err;
  EXPECT_EQ(run_result.exit_code, 101);
}

}  // namespace
