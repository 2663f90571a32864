// The ten golden command cases written again as case files (tests/cases/), run against the
// fake's faults: every fault their compiled case catches, the case file catches too, and the
// variations the compiled case allows it allows as well. Each row names the case file and the
// failure it must report; a fault a case file cannot express is listed apart, with the reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fake/fake_kelda.h"
#include "suite_runner.h"

namespace suite_test {
namespace {

struct Caught {
  std::string_view fault;
  // The failure as golden_cases reports it, without "tests/cases/<case file>.md:"; empty when
  // the case file must pass. {context} stands for the path of testid's context file.
  std::string_view failure;
};

struct CaseFileFaults {
  std::string_view case_file;  // its name under tests/cases/
  std::vector<Caught> faults;
};

// One fault played against one case file.
struct CaseFileRow {
  std::string_view fault;
  std::string_view case_file;
  std::string_view failure;
};

constexpr std::string_view kPasses{};

// The faults of each case file's compiled case, and what the case file reports for each.
const CaseFileFaults kCaseFiles[] = {
    {"list/empty",
     {
         {"list.exit_wrong", "8: exit code is 1, expected 0"},
         {"list.hint_on_stdout_crlf", "11: stdout differs from the block"},
         {"list.hint_incomplete", "14: stderr differs from the block"},
         {"list.large_stdout", "11: stdout differs from the block"},
         {"list.exit_wrong_link_outside", "8: exit code is 1, expected 0"},
         {"list.exit_wrong_sparse_file", "8: exit code is 1, expected 0"},
         {"list.exit_wrong_links_in_artifacts", "8: exit code is 1, expected 0"},
         {"list.exit_wrong_links_below_artifacts", "8: exit code is 1, expected 0"},
     }},
    {"list/psyches_empty",
     {
         {"list_psyches.exit_wrong", "8: exit code is 1, expected 0"},
         {"list_psyches.marker_lowercase", "14: stderr differs from the block"},
     }},
    {"pulse_wait/too_short",
     {
         {"pulse_wait.exit_wrong", "8: exit code is 2, expected 1"},
         {"pulse_wait.marker_lowercase",
          "11: stderr does not contain `Minimum pulse period is 60 seconds`"},
     }},
    {"usage/unknown_command",
     {
         {"unknown_cmd.exit_1", "9: exit code is 1, expected 2"},
         {"unknown_cmd.no_name", "12: stderr does not contain `foobar`"},
         {"unknown_cmd.only_usage", kPasses},
         {"unknown_cmd.only_unrecognized", kPasses},
     }},
    {"context/save",
     {
         {"context_save.exit_wrong", "8: exit code is 1, expected 0"},
         {"context_save.written_elsewhere", "12: {context} does not exist after the step"},
         {"context_save.directory_at_path", "15: file {context} cannot be read: Is a directory"},
         {"context_save.dangling_link", "12: {context} does not exist after the step"},
         {"context_save.summary_missing", "15: file {context} does not contain `inline-summary`"},
         {"context_save.invalid_utf8", "15: file {context} is not UTF-8 text"},
         {"context_save.with_heading", kPasses},
     }},
    {"context/clear_none",
     {
         {"clear_psyche.exit_wrong", "7: exit code is 2, expected 1"},
     }},
    {"context/download_none",
     {
         {"download_none.exit_wrong", "5: exit code is 2, expected 1"},
         {"download_none.underscore_marker", "8: stderr does not contain `NO-CONTEXT:testid`"},
     }},
    {"context/download_exists",
     {
         {"download_exists.exit_wrong", "12: exit code is 1, expected 0"},
         {"download_exists.to_stderr", "15: stdout does not contain `test context`"},
         {"download_exists.with_additions", kPasses},
     }},
    {"fork/no_context",
     {
         {"fork_no_context.exit_2", "12: exit code is 2, expected 1"},
         {"fork_no_context.blank_after_colon",
          "15: stderr does not contain `NO_CONTEXT:ghost-src`"},
         {"fork_no_context.hyphen_marker", "15: stderr does not contain `NO_CONTEXT:ghost-src`"},
     }},
    {"fork/invalid_source",
     {
         {"fork_invalid_src.exit_2", "13: exit code is 2, expected 1"},
         {"fork_invalid_src.reports_missing_context", "16: stderr does not contain `INVALID_SRC:`"},
         {"fork_invalid_src.other_detail", kPasses},
     }},
};

std::vector<CaseFileRow> case_file_rows() {
  std::vector<CaseFileRow> rows;
  for (const CaseFileFaults& file : kCaseFiles) {
    for (const Caught& caught : file.faults) {
      rows.push_back({caught.fault, file.case_file, caught.failure});
    }
  }
  return rows;
}

// Faults of those ten cases that no row above plays, and why; the hanging faults
// (kHangingFaults) are not played either.
const std::pair<std::string_view, std::string_view> kNotExpressed[] = {
    // The compiled case accepts either of two markers (`unrecognized subcommand` or `Usage`);
    // a case file has no "one of", and asking for one of them would fail the programs that print
    // the other (unknown_cmd.only_usage, unknown_cmd.only_unrecognized).
    {"unknown_cmd.usage_lowercase", "one of two markers"},
};

// The compiled cases the case files stand for, by their scenario in the fake.
bool is_golden_command_case(std::string_view case_name) {
  return !case_name.starts_with("pick_spec_");
}

// Every fault of the ten compiled cases has a row or a reason, exactly once; every row names a
// fault of the fake.
TEST(CaseFileFaultRows, CoverEveryFaultOfTheTenGoldenCommandCases) {
  const std::vector<CaseFileRow> played = case_file_rows();
  std::size_t ten = 0;
  for (const fake::FaultName& fault : fake::fault_names()) {
    if (!is_golden_command_case(fake::case_name(fault.scenario))) continue;
    SCOPED_TRACE(fault.name);
    ++ten;
    const auto rows = std::count_if(played.begin(), played.end(), [&](const CaseFileRow& row) {
      return row.fault == fault.name;
    });
    const auto reasons =
        std::count_if(std::begin(kNotExpressed), std::end(kNotExpressed),
                      [&](const auto& entry) { return entry.first == fault.name; }) +
        std::count_if(std::begin(kHangingFaults), std::end(kHangingFaults),
                      [&](const HangingFault& hanging) { return hanging.fault == fault.name; });
    EXPECT_EQ(rows + reasons, 1);
  }
  EXPECT_EQ(ten, played.size() + std::size(kNotExpressed) + std::size(kHangingFaults));
}

void PrintTo(const CaseFileRow& row, std::ostream* out) {
  *out << row.fault;
}

class CaseFileFaultTable : public testing::TestWithParam<CaseFileRow> {};

TEST_P(CaseFileFaultTable, CaseFileCatchesTheFault) {
  const CaseFileRow& row = GetParam();
  const std::string name(row.case_file);
  const SuiteRun run = run_with_fault(name, row.fault, golden_cases_path());
  if (row.failure.empty()) {
    expect_passed(run, name);
    return;
  }
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  const std::string shown = "tests/cases/" + name + ".md";
  const auto report = failure_report(run.out, name, shown);
  ASSERT_TRUE(report.has_value()) << run.out << run.err;
  std::string failure(row.failure);
  if (const std::size_t at = failure.find("{context}"); at != std::string::npos) {
    failure.replace(at, 9, ".vyx/psyches/tracked/agents/testid/live_context.md");
  }
  EXPECT_EQ(report->message, shown + ":" + failure);
  // The failure is placed at the line it names.
  EXPECT_EQ(std::to_string(report->line), row.failure.substr(0, row.failure.find(':')));
}

// Against the fake without a fault, the ten pass: what they expect is what every correct program
// does, not only the stand-in.
TEST(CaseFileFaultTable, WithoutAFaultTheTenPass) {
  std::vector<std::string> args = {"--exact"};
  for (const CaseFileFaults& file : kCaseFiles) args.emplace_back(file.case_file);
  ASSERT_EQ(args.size(), 11u);
  const SuiteRun run = run_suite({.args = args, .program = golden_cases_path()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("test result: ok. 10 passed; 0 failed;"), std::string::npos) << run.out;
}

std::string row_name(const testing::TestParamInfo<CaseFileRow>& info) {
  std::string name(info.param.fault);
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, CaseFileFaultTable, testing::ValuesIn(case_file_rows()), row_name);

}  // namespace
}  // namespace suite_test
