// The suite's settings: reading them from an environment, which rows count a value that is not
// valid text as unset, and the README's settings table, which must name exactly the rows.

#include "golden/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/files.h"

namespace golden {
namespace {

// An environment of texts; kNotText stands for a value that is not valid text.
constexpr std::string_view kNotText = "<not text>";
using Env = std::map<std::string, std::string>;

harness::EnvLookup lookup_in(Env env) {
  return
      [env = std::move(env)](
          const std::string& name) -> base::Result<std::optional<std::string>, platform::NotText> {
        const auto found = env.find(name);
        if (found == env.end()) return std::optional<std::string>();
        if (found->second == kNotText) return base::fail(platform::NotText{});
        return std::optional(found->second);
      };
}

TEST(SuiteSettings, ReadFromTheEnvironment) {
  struct Row {
    Env env;
    Settings expected;
  };
  const Row rows[] = {
      {{}, {}},
      // Only "1" turns the switches on.
      {{{kDiffVar, "1"}, {kBlessVar, "1"}}, {.diff = true, .bless = true}},
      {{{kDiffVar, "yes"}, {kBlessVar, "0"}}, {}},
      // The artifacts folder: GOLDEN_LIVE_ARTIFACTS first, an empty value counts as unset.
      {{{kArtifactsVar, "out"}, {kUndeclaredOutputsVar, "bazel"}}, {.artifacts = "out"}},
      // ... and artifacts that Bazel packs into the test's outputs.zip are told apart.
      {{{kArtifactsVar, ""}, {kUndeclaredOutputsVar, "bazel"}},
       {.artifacts = "bazel", .artifacts_undeclared = true}},
      {{{kUndeclaredOutputsVar, ""}}, {}},
      {{{kCiVar, "true"},
        {kTestTmpdirVar, "runner-tmp"},
        {kTestSrcdirVar, "/rf"},
        {kTestWorkspaceVar, "ws"}},
       {.ci = "true", .test_tmpdir = "runner-tmp", .test_srcdir = "/rf", .test_workspace = "ws"}},
      // The artifacts' size limit: decimal digits; empty is the default.
      {{{kArtifactsMaxVar, "0"}}, {.artifacts_max = 0}},
      {{{kArtifactsMaxVar, "2199023255552"}}, {.artifacts_max = std::uint64_t{1} << 41}},
      {{{kArtifactsMaxVar, ""}}, {}},
      {{{kCasesVar, "my/cases"}}, {.cases = "my/cases"}},
      {{{kCasesVar, ""}}, {}},
      // The time limit, in seconds with an optional fraction (nanoseconds at most).
      {{{kTimeoutVar, "30"}}, {.timeout = std::chrono::seconds(30), .timeout_text = "30"}},
      {{{kTimeoutVar, "0.25"}},
       {.timeout = std::chrono::milliseconds(250), .timeout_text = "0.25"}},
      {{{kTimeoutVar, "1.0000000019"}},
       {.timeout = std::chrono::nanoseconds(1'000'000'001), .timeout_text = "1.0000000019"}},
      {{{kTimeoutVar, ""}}, {}},
      {{{kOrphansVar, "1"},
        {kRerunVar, "scripts/run.sh"},
        {kBuildWorkspaceVar, "/ws"},
        {kTestTargetVar, "//:golden_live"}},
       {.orphans = true,
        .rerun = "scripts/run.sh",
        .build_workspace = "/ws",
        .test_target = "//:golden_live"}},
      {{{kOrphansVar, "yes"}, {kRerunVar, ""}, {kBuildWorkspaceVar, ""}}, {}},
      // KELDA_BINARY is not part of the snapshot: it is read on every use.
      {{{kKeldaBinaryVar, std::string(kNotText)}}, {}},
  };
  for (const Row& row : rows) {
    const auto read = read_settings(lookup_in(row.env));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->diff, row.expected.diff);
    EXPECT_EQ(read->bless, row.expected.bless);
    EXPECT_EQ(read->artifacts, row.expected.artifacts);
    EXPECT_EQ(read->ci, row.expected.ci);
    EXPECT_EQ(read->test_tmpdir, row.expected.test_tmpdir);
    EXPECT_EQ(read->test_srcdir, row.expected.test_srcdir);
    EXPECT_EQ(read->test_workspace, row.expected.test_workspace);
    EXPECT_EQ(read->artifacts_max, row.expected.artifacts_max);
    EXPECT_EQ(read->artifacts_undeclared, row.expected.artifacts_undeclared);
    EXPECT_EQ(read->timeout, row.expected.timeout);
    EXPECT_EQ(read->timeout_text, row.expected.timeout_text);
    EXPECT_EQ(read->orphans, row.expected.orphans);
    EXPECT_EQ(read->rerun, row.expected.rerun);
    EXPECT_EQ(read->build_workspace, row.expected.build_workspace);
    EXPECT_EQ(read->test_target, row.expected.test_target);
    EXPECT_EQ(read->cases, row.expected.cases);
  }
}

TEST(SuiteSettings, ATimeLimitThatIsNoPositiveNumberOfSecondsIsAnError) {
  for (const char* value : {"0", "0.0", "-1", "+1", "1s", ".5", "5.", "1e3", " 1", "1,5",
                            "1000000000", "0.0000000001"}) {
    SCOPED_TRACE(value);
    const auto read = read_settings(lookup_in({{kTimeoutVar, value}}));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "GOLDEN_LIVE_TIMEOUT is `" + std::string(value) +
                                "`, should be a number of seconds greater than 0 (`30`, `0.5`).");
  }
}

TEST(SuiteSettings, AValueThatIsNotTextIsAnErrorNamingTheFirstSuchVariable) {
  const auto read = read_settings(lookup_in({{kTestTmpdirVar, std::string(kNotText)},
                                             {kArtifactsVar, std::string(kNotText)},
                                             {kDiffVar, "1"}}));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "GOLDEN_LIVE_ARTIFACTS is set but its value is not valid text");
  const auto limit = read_settings(lookup_in({{kArtifactsMaxVar, std::string(kNotText)}}));
  ASSERT_FALSE(limit);
  EXPECT_EQ(limit.error(), "GOLDEN_LIVE_ARTIFACTS_MAX is set but its value is not valid text");
}

// Whose reading is fixed elsewhere: the harness's own settings and the bootstrap variable, the
// program under test, and the variables other programs read too (NO_COLOR, the terminal's). Every
// other setting golden_live reads is its own, and a value that is not text there is a mistake
// worth stopping for.
TEST(AllSettings, OnlySettingsWithAFixedReadingCountAValueThatIsNotTextAsUnset) {
  // clang-format off
  const std::set<std::string> fixed = {
      "HARNESS_TEST_THREADS", "HARNESS_NOCAPTURE", "HARNESS_SHUFFLE", "HARNESS_SHUFFLE_SEED",
      "HARNESS_UNIT_TIME", "HARNESS_INTEGRATION_TIME", "HARNESS_DOC_TIME", "HARNESS_BOOTSTRAP",
      "KELDA_BINARY",
      "NO_COLOR", "TERM", "TERMINFO", "TERMINFO_DIRS", "HOME", "MSYSCON"};
  // clang-format on
  std::set<std::string> absent;
  for (const harness::SettingRow& row : all_settings()) {
    if (row.not_text == harness::NotTextRule::absent) absent.emplace(row.name);
  }
  EXPECT_EQ(absent, fixed);
}

// The first column of the README's settings table: `| \`NAME\` | values | effect |` rows under
// the header `| setting | values | effect |`.
std::vector<std::string> readme_setting_names(const std::string& readme) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < readme.size();) {
    const std::size_t end = std::min(readme.find('\n', at), readme.size());
    lines.push_back(readme.substr(at, end - at));
    at = end + 1;
  }
  const auto header = std::find(lines.begin(), lines.end(), "| setting | values | effect |");
  if (header == lines.end() || header + 1 == lines.end() || !header[1].starts_with("|---")) {
    ADD_FAILURE() << "README.md has no settings table";
    return {};
  }
  std::vector<std::string> names;
  for (auto line = header + 2; line != lines.end() && line->starts_with("| "); ++line) {
    const std::size_t close = line->find("` |", 3);
    if (!line->starts_with("| `") || close == std::string::npos) {
      ADD_FAILURE() << "a settings row that does not start with a name in backticks: " << *line;
      continue;
    }
    names.push_back(line->substr(3, close - 3));
  }
  return names;
}

TEST(AllSettings, TheReadmeTableNamesExactlyTheRows) {
  const std::vector<std::string> listed = readme_setting_names(
      test_support::read_file(std::string(GOLDEN_TEST_PROJECT_ROOT) + "/README.md"));
  const std::multiset<std::string> in_readme(listed.begin(), listed.end());
  std::multiset<std::string> in_code;
  std::string missing_rows;  // ready to paste into the README
  for (const harness::SettingRow& row : all_settings()) {
    in_code.emplace(row.name);
    if (!in_readme.contains(std::string(row.name))) {
      missing_rows += "| `" + std::string(row.name) + "` | " + std::string(row.values) + " | " +
                      std::string(row.effect) + " |\n";
    }
  }
  EXPECT_EQ(in_readme, in_code) << "rows missing from README.md:\n" << missing_rows;
}

}  // namespace
}  // namespace golden
