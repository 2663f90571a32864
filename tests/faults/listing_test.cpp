// The harness lists each case with the place of its name in the suite's source; this reads the
// source and checks that each name really stands there, in a function definition.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "suite_runner.h"
#include "test_support/files.h"
#include "test_support/lines.h"

namespace suite_test {
namespace {

// Runs the built suite in JSON listing mode and compares each discovered case with the text of its
// source, read from under the project root. Events arrive one per line, and those of other kinds
// are skipped. Names are gathered in arrival order, so the closing comparison with kSuiteCases
// fails on a missing, extra or moved case.
std::vector<std::string> source_lines() {
  return test_support::lines_dropping_cr(
      test_support::read_file(std::filesystem::path(project_root()) / "tests" / "golden_live.cpp"));
}

TEST(Listing, EveryCaseNameStandsAtItsReportedPosition) {
  // run_suite clears an inherited HARNESS_BOOTSTRAP, so the listing has to set it for itself.
  const SuiteRun run = run_suite({.args = {"--list", "--format", "json", "-Z", "unstable-options"},
                                  .env = {{"HARNESS_BOOTSTRAP", "1"}}});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<std::string> lines = source_lines();
  ASSERT_FALSE(lines.empty());

  std::vector<std::string> listed;
  std::istringstream events(run.out);
  for (std::string line; std::getline(events, line);) {
    const auto event = nlohmann::json::parse(line);
    if (event.value("event", "") != "discovered") continue;
    const std::string name = event.at("name");
    listed.push_back(name);
    SCOPED_TRACE(name);
    EXPECT_EQ(event.at("source_path"), kSuiteSource);
    EXPECT_EQ(event.at("ignore"), false);
    const std::uint64_t line_no = event.at("start_line");
    const std::uint64_t col = event.at("start_col");
    EXPECT_EQ(event.at("end_line"), line_no);
    EXPECT_EQ(event.at("end_col").get<std::uint64_t>(), col + name.size());
    ASSERT_GE(line_no, 1u);
    ASSERT_LE(line_no, lines.size());
    ASSERT_GE(col, 1u);
    // Reported positions count from 1, the vector and substr from 0; the ASSERTs above keep both
    // subtractions from wrapping. For golden_list_empty (17 characters) after "void ", col is 6,
    // end_col 23, and substr(5, 18) yields the name with its parenthesis.
    const std::string& text = lines[line_no - 1];
    EXPECT_EQ(text.substr(col - 1, name.size() + 1), name + "(") << text;
    EXPECT_EQ(text.substr(0, col - 1), "void ") << text;
  }
  std::vector<std::string> expected;
  for (const CaseInfo& info : kSuiteCases) expected.emplace_back(info.name);
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace suite_test
