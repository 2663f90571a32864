// Each row plays one fault through the fake program and runs the one case that must catch it:
// the case fails with exactly the given message, reported at a check inside the case, or, for
// rows without a message, passes because the variation is one the case allows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fake/fake_kelda.h"
#include "suite_runner.h"
#include "test_support/files.h"

namespace suite_test {
namespace {

// Runs the suite once per fault and compares the outcome with a table. GoogleTest makes one test
// of each row in kFaultRows; the test hands the row's fault and case to run_with_fault, then
// either expects a pass or compares the reported message with the one from expected_message. That
// function fills the row's placeholders from the golden files or from large_stdout and deep_value,
// whose results must equal what the fake sends, since messages are compared whole. A separate test
// holds the rows, joined with kHangingFaults, against the fake's own list of faults.
struct FaultRow {
  // The name is handed to run_with_fault as it stands and must equal a name in the fake's table.
  // With its dots replaced, it also becomes the last part of the test's name.
  std::string_view fault;
  // Besides choosing the case to run, this leads to the golden files: expected_message cuts a
  // leading golden_ and adds .exitcode or .stdout to the rest.
  std::string_view case_name;
  // The failure message; empty when the case must pass. {exit} and {exit+1} stand for the
  // golden exit code of the case and one more, {stdout} for the golden standard output as a
  // byte list, {stdout_with_hint_crlf} for the same followed by the hint line, all with CR LF
  // line ends. {large_stdout} stands for the fake's large output as a byte list,
  // {debug_20000_levels} for its value nested 20,000 deep in the suite's debug form, and
  // {json_200000_levels} for the one nested 200,000 deep as JSON text.
  std::string_view message;
};

// An empty message is the mark of a row whose case must pass; the table test branches on exactly
// that, so no failing row can have an empty message.
constexpr std::string_view kPasses{};
// Needed only to build {stdout_with_hint_crlf}. The text must match the line the fake prints under
// list.hint_on_stdout_crlf character for character, and its closing line feed is turned into CR LF
// along with the others.
constexpr std::string_view kListHintLine =
    "No online live agents. Pass --all to include offline.\n";

// Rows are grouped by the case they run, and their order has no effect on the result. Messages are
// compared in full, so blanks, line feeds at the end and the one-blank indent before "right:" all
// count. Placeholders serve where the expected text depends on a golden file or is too long to
// write out: if the golden exit code of list_empty is 0, the row list.exit_wrong expects "left: 1"
// and "right: 0". Where a number is written out, as in unknown_cmd.exit_1, no golden file is read
// for it. A new fault needs exactly one row here or in kHangingFaults.
const FaultRow kFaultRows[] = {
    {"list.exit_wrong", "golden_list_empty",
     "assertion `left == right` failed: exit code mismatch for list_empty\n"
     "  left: {exit+1}\n right: {exit}"},
    {"list.hint_on_stdout_crlf", "golden_list_empty",
     "assertion `left == right` failed\n  left: {stdout_with_hint_crlf}\n right: {stdout}"},
    {"list.hint_incomplete", "golden_list_empty",
     "list_empty stderr should contain the D-10 hint, got: No online live agents.\n"},
    {"list.large_stdout", "golden_list_empty",
     "assertion `left == right` failed\n  left: {large_stdout}\n right: {stdout}"},
    {"list.exit_wrong_link_outside", "golden_list_empty",
     "assertion `left == right` failed: exit code mismatch for list_empty\n"
     "  left: {exit+1}\n right: {exit}"},
    {"list.exit_wrong_sparse_file", "golden_list_empty",
     "assertion `left == right` failed: exit code mismatch for list_empty\n"
     "  left: {exit+1}\n right: {exit}"},
    {"list.exit_wrong_links_in_artifacts", "golden_list_empty",
     "assertion `left == right` failed: exit code mismatch for list_empty\n"
     "  left: {exit+1}\n right: {exit}"},
    {"list.exit_wrong_links_below_artifacts", "golden_list_empty",
     "assertion `left == right` failed: exit code mismatch for list_empty\n"
     "  left: {exit+1}\n right: {exit}"},

    {"list_psyches.exit_wrong", "golden_list_psyches_empty",
     "assertion `left == right` failed: exit code mismatch for list_psyches_empty\n"
     "  left: {exit+1}\n right: {exit}"},
    {"list_psyches.marker_lowercase", "golden_list_psyches_empty",
     "list_psyches_empty stderr should contain 'No psyche agents.', got: no psyche agents.\n"},

    {"pulse_wait.exit_wrong", "golden_pulse_wait_too_short",
     "assertion `left == right` failed: exit code mismatch for pulse_wait_too_short\n"
     "  left: {exit+1}\n right: {exit}"},
    {"pulse_wait.marker_lowercase", "golden_pulse_wait_too_short",
     "pulse_wait_too_short stderr should contain minimum period message, got: "
     "error: minimum pulse period is 60 seconds (got 10)\n"},

    {"unknown_cmd.exit_1", "golden_unknown_cmd",
     "assertion `left == right` failed: an unknown subcommand must exit 2, the status of an "
     "argument-parser error\n  left: 1\n right: 2"},
    {"unknown_cmd.no_name", "golden_unknown_cmd",
     "unknown_cmd stderr should mention 'foobar', got: error: unrecognized subcommand\n\n"
     "Usage: kelda live <COMMAND>\n"},
    {"unknown_cmd.usage_lowercase", "golden_unknown_cmd",
     "unknown_cmd stderr should contain usage info, got: error: 'foobar' is not a command\n"
     "usage: kelda live <COMMAND>\n"},
    {"unknown_cmd.only_usage", "golden_unknown_cmd", kPasses},
    {"unknown_cmd.only_unrecognized", "golden_unknown_cmd", kPasses},

    {"context_save.exit_wrong", "golden_context_save",
     "assertion `left == right` failed: exit code mismatch for context_save\n"
     "  left: {exit+1}\n right: {exit}"},
    {"context_save.written_elsewhere", "golden_context_save",
     "context-save should create vyx/psyches/tracked/agents/testid/live_context.md"},
    {"context_save.directory_at_path", "golden_context_save",
     "fixture step failed: Is a directory"},
    {"context_save.dangling_link", "golden_context_save",
     "context-save should create vyx/psyches/tracked/agents/testid/live_context.md"},
    {"context_save.summary_missing", "golden_context_save",
     "context file should contain 'inline-summary', got: summary pending\n"},
    {"context_save.invalid_utf8", "golden_context_save",
     "fixture step failed: stream did not contain valid UTF-8"},
    {"context_save.with_heading", "golden_context_save", kPasses},

    {"clear_psyche.exit_wrong", "golden_clear_psyche_none",
     "assertion `left == right` failed: exit code mismatch for clear_psyche_none\n"
     "  left: {exit+1}\n right: {exit}"},

    {"download_none.exit_wrong", "golden_psyche_download_none",
     "assertion `left == right` failed: exit code mismatch for psyche_download_none\n"
     "  left: {exit+1}\n right: {exit}"},
    {"download_none.underscore_marker", "golden_psyche_download_none",
     "psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: NO_CONTEXT:testid\n"},

    {"download_exists.exit_wrong", "golden_psyche_download_exists",
     "assertion `left == right` failed: exit code mismatch for psyche_download_exists\n"
     "  left: {exit+1}\n right: {exit}"},
    {"download_exists.to_stderr", "golden_psyche_download_exists",
     "psyche_download_exists stdout should contain 'test context', got: "},
    {"download_exists.with_additions", "golden_psyche_download_exists", kPasses},

    {"fork_no_context.exit_2", "fork_no_context_exits_1",
     "assertion `left == right` failed\n  left: 2\n right: 1"},
    {"fork_no_context.blank_after_colon", "fork_no_context_exits_1",
     "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: NO_CONTEXT: ghost-src\n"},
    {"fork_no_context.hyphen_marker", "fork_no_context_exits_1",
     "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: NO-CONTEXT:ghost-src\n"},

    {"fork_invalid_src.exit_2", "fork_invalid_src_id_rejected",
     "assertion `left == right` failed\n  left: 2\n right: 1"},
    {"fork_invalid_src.reports_missing_context", "fork_invalid_src_id_rejected",
     "fork_invalid_src stderr should contain 'INVALID_SRC:', got: NO_CONTEXT:../etc/passwd\n"},
    {"fork_invalid_src.other_detail", "fork_invalid_src_id_rejected", kPasses},

    {"pick_zero.exit_1", "pick_spec_zero_agents_emits_prompt_new",
     "assertion `left == right` failed: pick-spec should exit 0; stderr=registry unreadable\n\n"
     "  left: 1\n right: 0"},
    {"pick_zero.invalid_json", "pick_spec_zero_agents_emits_prompt_new",
     "invalid JSON: parse error at line 1, column 2: syntax error while parsing object key - "
     "invalid literal; last read: '{k'; expected string literal \u2014 stdout: {kind: "
     "prompt-new}\n"},
    {"pick_zero.empty_stdout", "pick_spec_zero_agents_emits_prompt_new",
     "invalid JSON: parse error at line 1, column 1: syntax error while parsing value - "
     "unexpected end of input; expected '[', '{', or a literal \u2014 stdout: "},
    {"pick_zero.second_document", "pick_spec_zero_agents_emits_prompt_new",
     "invalid JSON: parse error at line 2, column 1: syntax error while parsing value - "
     "unexpected '{'; expected end of input \u2014 stdout: {\"kind\":\"prompt-new\"}\n{}\n"},
    {"pick_zero.log_line_after", "pick_spec_zero_agents_emits_prompt_new",
     "invalid JSON: parse error at line 2, column 1: syntax error while parsing value - invalid "
     "literal; last read: '\"prompt-new\"}<U+000A>l'; expected end of input \u2014 stdout: "
     "{\"kind\":\"prompt-new\"}\nlisted 3 starters\n"},
    {"pick_zero.kind_case", "pick_spec_zero_agents_emits_prompt_new",
     "assertion `left == right` failed\n  left: String(\"Prompt-new\")\n right: \"prompt-new\""},
    {"pick_zero.kind_missing", "pick_spec_zero_agents_emits_prompt_new",
     "assertion `left == right` failed\n  left: Null\n right: \"prompt-new\""},
    {"pick_zero.options_object", "pick_spec_zero_agents_emits_prompt_new", "options array"},
    {"pick_zero.options_null", "pick_spec_zero_agents_emits_prompt_new", "options array"},
    {"pick_zero.two_options", "pick_spec_zero_agents_emits_prompt_new",
     "assertion `left == right` failed: prompt-new surfaces top-3 starters\n  left: 2\n right: 3"},
    {"pick_zero.wrong_first_label", "pick_spec_zero_agents_emits_prompt_new",
     "assertion `left == right` failed\n  left: String(\"bug-handler\")\n"
     " right: \"repo-bug-handler\""},
    {"pick_zero.number_out_of_range", "pick_spec_zero_agents_emits_prompt_new",
     "invalid JSON: number overflow parsing '-1e400' \u2014 stdout: "
     "{\"kind\":\"prompt-new\",\"n\":-1e400}\n"},
    {"pick_zero.blank_lines_and_crlf", "pick_spec_zero_agents_emits_prompt_new", kPasses},

    {"pick_auto.exit_1", "pick_spec_one_offline_agent_emits_auto",
     "assertion `left == right` failed\n  left: 1\n right: 0"},
    {"pick_auto.invalid_json", "pick_spec_one_offline_agent_emits_auto",
     "valid JSON on auto: parse error at line 1, column 1: syntax error while parsing value - "
     "invalid literal; last read: 'a'"},
    {"pick_auto.kind_leading_blank", "pick_spec_one_offline_agent_emits_auto",
     "assertion `left == right` failed\n  left: String(\" auto\")\n right: \"auto\""},
    {"pick_auto.wrong_id", "pick_spec_one_offline_agent_emits_auto",
     "assertion `left == right` failed\n  left: String(\"Doyle\")\n right: \"doyle\""},
    {"pick_auto.kind_deeply_nested", "pick_spec_one_offline_agent_emits_auto",
     "assertion `left == right` failed\n  left: {debug_20000_levels}\n right: \"auto\""},
    {"pick_auto.number_out_of_range", "pick_spec_one_offline_agent_emits_auto",
     "valid JSON on auto: number overflow parsing '1e400'"},
    {"pick_auto.invalid_utf8_member", "pick_spec_one_offline_agent_emits_auto", kPasses},

    {"pick_three.registry_order", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
     "assertion `left == right` failed\n  left: String(\"deployah\")\n right: \"doyle\""},
    {"pick_three.last_two_swapped", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
     "assertion `left == right` failed\n  left: String(\"deployah\")\n right: \"todlando\""},
    {"pick_three.two_options", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
     "assertion `left == right` failed\n  left: 2\n right: 3"},
    {"pick_three.description_full_stop",
     "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
     "description should end with ' ago': active 3 hours ago."},
    {"pick_three.description_number", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
     "expected a value, but none was present"},
    {"pick_three.description_missing",
     "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
     "expected a value, but none was present"},
    {"pick_three.trailing_text", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
     "valid JSON on pick: parse error at line 1, column 17: syntax error while parsing value - "
     "invalid literal; last read: '\"pick\"} d'; expected end of input"},

    {"pick_live.exit_1", "pick_spec_all_online_agents_emits_all_live",
     "assertion `left == right` failed: pick-spec should exit 0; stderr=presence scan failed\n\n"
     "  left: 1\n right: 0"},
    {"pick_live.ignores_presence", "pick_spec_all_online_agents_emits_all_live",
     "assertion `left == right` failed: every known agent online \u2192 all-live\n"
     "  left: String(\"auto\")\n right: \"all-live\""},
    {"pick_live.no_fork_prefix", "pick_spec_all_online_agents_emits_all_live",
     "assertion `left == right` failed: D-08 prefix convention\n  left: String(\"doyle\")\n"
     " right: \"Fork doyle\""},
    {"pick_live.description_offline", "pick_spec_all_online_agents_emits_all_live",
     "description: offline since 14:00"},
    {"pick_live.body_addendum_null", "pick_spec_all_online_agents_emits_all_live",
     "D-06: no body_addendum"},
    {"pick_live.body_addendum_text", "pick_spec_all_online_agents_emits_all_live",
     "D-06: no body_addendum"},
    {"pick_live.two_options", "pick_spec_all_online_agents_emits_all_live",
     "assertion `left == right` failed\n  left: 2\n right: 1"},
    {"pick_live.options_missing", "pick_spec_all_online_agents_emits_all_live", "options array"},

    {"pick_resolve.exit_1", "pick_spec_resolve_invalid_id_returns_error",
     "assertion `left == right` failed\n  left: 1\n right: 0"},
    {"pick_resolve.kind_wrong", "pick_spec_resolve_invalid_id_returns_error",
     "assertion `left == right` failed\n  left: String(\"auto\")\n right: \"resolve\""},
    {"pick_resolve.error_null", "pick_spec_resolve_invalid_id_returns_error",
     "invalid id should set error field; got "
     "{\"kind\":\"resolve\",\"id\":\"../etc/passwd\",\"error\":null}"},
    {"pick_resolve.error_missing", "pick_spec_resolve_invalid_id_returns_error",
     "invalid id should set error field; got "
     "{\"zeta\":1.5,\"kind\":\"resolve\",\"alpha\":\"\u00e9t\u00e9\"}"},
    {"pick_resolve.error_empty", "pick_spec_resolve_invalid_id_returns_error", kPasses},
    {"pick_resolve.deep_extra_member", "pick_spec_resolve_invalid_id_returns_error", kPasses},
    {"pick_resolve.deep_member_error_missing", "pick_spec_resolve_invalid_id_returns_error",
     "invalid id should set error field; got "
     "{\"kind\":\"resolve\",\"trace\":{json_200000_levels}}"},
};

// The rows above (both tables, and the hanging faults) and the fake's own fault table are two
// lists of the same faults. A
// fault without a row is never played; a row that names another case than the one making the
// fault's call passes without the fault ever firing.
TEST(FaultRows, MatchTheFakesFaultsOneForOneAndNameTheirScenariosCase) {
  const std::vector<fake::FaultName> faults = fake::fault_names();
  // A copy, because the hanging faults are appended to it; kFaultRows itself stays the list that
  // the parameterised tests run.
  std::vector<FaultRow> rows(std::begin(kFaultRows), std::end(kFaultRows));
  for (const HangingFault& hanging : kHangingFaults) {
    // Only the fault and case names are compared in this test. The empty message is a filler and
    // does not say that a hanging case passes.
    rows.push_back({hanging.fault, hanging.case_name, kPasses});
  }
  for (const fake::FaultName& fault : faults) {
    // Both checks and the missing-row failure below are inside a loop, so the trace is what tells
    // which fault a failure belongs to.
    SCOPED_TRACE(fault.name);
    const std::string_view case_name = fake::case_name(fault.scenario);
    // The case that the fake ties to this fault's scenario must be one the suite has; otherwise a
    // row could agree with the fake and still name a case that cannot be run.
    EXPECT_TRUE(std::any_of(kSuiteCases.begin(), kSuiteCases.end(),
                            [&](const CaseInfo& c) { return c.name == case_name; }));
    const auto named = [&](const FaultRow& row) { return row.fault == fault.name; };
    const auto row = std::find_if(rows.begin(), rows.end(), named);
    if (row == rows.end()) {
      ADD_FAILURE() << "no row for the fake's fault";
      // There is no row to dereference, so the remaining checks are skipped, but the loop goes on
      // and one run reports all the faults that lack a row.
      continue;
    }
    EXPECT_EQ(row->case_name, case_name);
    // find_if stops at the first match and would not notice a second row for the same fault.
    // Counting also catches a fault that is listed both in kFaultRows and in kHangingFaults.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), named), 1);
  }
  for (const FaultRow& row : rows) {
    // The opposite direction: the loop above starts from the fake's faults and so cannot see a row
    // whose fault was renamed or removed there.
    EXPECT_TRUE(std::any_of(faults.begin(), faults.end(),
                            [&](const fake::FaultName& f) { return f.name == row.fault; }))
        << "a row for a fault the fake does not have: " << row.fault;
  }
}

// Golden files are read when a test runs, so the expected messages follow a changed golden file
// without an edit to the table.
std::string read_golden(std::string_view file_name) {
  const std::filesystem::path path =
      std::filesystem::path(project_root()) / "tests" / "golden" / "live" / file_name;
  return test_support::read_file(path);
}

// Writes bytes as decimal numbers between brackets: "Hi" and a line feed give [72, 105, 10], and
// empty input gives [].
std::string byte_list(std::string_view bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast keeps bytes above 127 positive where char is signed: 0xE9 has to appear as 233, not
    // as -23.
    out += (i > 0 ? ", " : "") + std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

// The fake's large standard output: every byte value over and over, 4 MiB.
std::string large_stdout() {
  // The shift is done in size_t: 4 << 20 is 4,194,304 bytes, which is 16,384 full rounds of the
  // 256 byte values.
  std::string bytes(std::size_t{4} << 20, '\0');
  // Byte 255 is followed by 0 again at index 256. The contents and the length both matter, because
  // the whole list is compared with the one in the failure message.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

// The fake's deeply nested values: arrays and {"k": ...} objects taking turns around an empty
// array, written as JSON text or in the suite's debug form.
std::string deep_value(std::size_t levels, bool debug) {
  // Built with loops and not by recursion, so 200,000 levels cost no stack. Two levels give
  // [{"k":[]}] as JSON text and Array([Object({"k": Array([])})]) in debug form; only the debug
  // form has a blank after the colon.
  std::string text;
  for (std::size_t level = 0; level < levels; ++level) {
    if (level % 2 == 0) {
      text += debug ? "Array([" : "[";
    } else {
      text += debug ? "Object({\"k\": " : "{\"k\":";
    }
  }
  // The innermost empty array is not counted in levels, so zero levels still give a complete
  // value.
  text += debug ? "Array([])" : "[]";
  // Closes from the innermost level outwards, testing the same parity as the opening loop so that
  // each bracket meets its partner. The decrement inside the condition visits levels - 1 down to 0
  // and ends before the unsigned counter could be used after wrapping.
  for (std::size_t level = levels; level-- > 0;) {
    if (level % 2 == 0) {
      text += debug ? "])" : "]";
    } else {
      text += debug ? "})" : "}";
    }
  }
  return text;
}

// Replaces the first occurrence only, which is enough while no message uses a token twice.
// make_value is called only if the token is present; this keeps rows without placeholders from
// reading golden files or building megabytes of text.
void replace_token(std::string& text, std::string_view token, const auto& make_value) {
  const std::size_t at = text.find(token);
  if (at != std::string::npos) text.replace(at, token.size(), make_value());
}

// The row's message with the golden values filled in.
std::string expected_message(const FaultRow& row) {
  std::string golden = std::string(row.case_name);
  // Seven is the length of "golden_": golden_list_empty becomes list_empty, the stem of
  // list_empty.exitcode. A name without the prefix, such as fork_no_context_exits_1, stays whole;
  // its rows have no golden placeholders, so no file is looked up under that name.
  if (golden.starts_with("golden_")) golden.erase(0, 7);
  std::string text(row.message);
  // A lambda and not a value, so that the file is read only for a row that asks for it. A reading
  // at this point would also demand an .exitcode file for cases that have none of these
  // placeholders.
  const auto exit_code = [&golden] { return std::stoi(read_golden(golden + ".exitcode")); };
  // The faulty exit code is the golden one plus one: with 2 in the file, {exit+1} becomes 3 and
  // {exit} becomes 2. Neither token contains the other, so these two replacements could run in
  // either order.
  replace_token(text, "{exit+1}", [&] { return std::to_string(exit_code() + 1); });
  replace_token(text, "{exit}", [&] { return std::to_string(exit_code()); });
  replace_token(text, "{stdout_with_hint_crlf}", [&] {
    std::string crlf;
    // The hint is joined on before the conversion, so the golden lines and the hint line get the
    // same line ends. A line "x" turns from bytes 120, 10 into 120, 13, 10.
    for (const char c : read_golden(golden + ".stdout") + std::string(kListHintLine)) {
      crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return byte_list(crlf);
  });
  replace_token(text, "{stdout}", [&] { return byte_list(read_golden(golden + ".stdout")); });
  // Costly to build, as each of the 4 MiB becomes up to three digits and a separator; the lambda
  // is run for the one row that names this token.
  replace_token(text, "{large_stdout}", [] { return byte_list(large_stdout()); });
  replace_token(text, "{debug_20000_levels}", [] { return deep_value(20000, true); });
  replace_token(text, "{json_200000_levels}", [] { return deep_value(200000, false); });
  return text;
}

// Names the row in test output.
void PrintTo(const FaultRow& row, std::ostream* out) {
  *out << row.fault;
}

// Adds nothing to the base class: each test gets its row from GetParam and shares no state with
// the others.
class FaultTable : public testing::TestWithParam<FaultRow> {};

TEST_P(FaultTable, CaseCatchesTheFault) {
  const FaultRow& row = GetParam();
  const std::string case_name(row.case_name);
  // Everything checked below comes from this one run: its exit status and its two captured
  // streams.
  const SuiteRun run = run_with_fault(case_name, row.fault);
  // With this return, a row without a message is done once the run has passed; the checks after it
  // apply to failures alone.
  if (row.message.empty()) {
    expect_passed(run, case_name);
    return;
  }
  // A failing case must end the suite with exactly this status, so a crash or another exit code is
  // not taken for a caught fault. The captured output is printed on a mismatch to show what
  // happened instead.
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  const auto report = failure_report(run.out, case_name);
  // ASSERT and not EXPECT, because the lines below dereference the report; without one the test
  // has to stop here.
  ASSERT_TRUE(report.has_value()) << run.out << run.err;
  // Equality and not a search for a part: a case that fails for another reason than the row's, or
  // with extra text, does not count as having caught the fault.
  EXPECT_EQ(report->message, expected_message(row));
  // The reported place is a check inside the case's own function.
  const auto [first, next] = case_lines(case_name);
  EXPECT_GT(report->line, first);
  EXPECT_LT(report->line, next);
  EXPECT_GT(report->col, 0u);
}

std::string row_name(const testing::TestParamInfo<FaultRow>& info) {
  std::string name(info.param.fault);
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

// A row runs as, for example, Faults/FaultTable.CaseCatchesTheFault/list_exit_wrong, which can be
// given to --gtest_filter to play a single fault. The hanging faults are not run from here; this
// file only checks their names.
INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, testing::ValuesIn(kFaultRows), row_name);

}  // namespace
}  // namespace suite_test
