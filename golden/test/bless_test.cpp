// Bless mode's file step and its refusal under CI.

#include "golden/bless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "test_support/files.h"

namespace golden {
namespace {

// Checks when bless mode may write golden files and what it does to each one. The BlessPermitted
// tests hand values straight to the permission functions and look at both the verdict and the
// wording of a refusal. The BlessFile tests run bless_file on a real temporary directory and
// compare the change or error it reports with what is then on disk.
TEST(BlessPermitted, OnlyAnUnsetCiOrCiForceAllowsIt) {
  EXPECT_TRUE(bless_permitted(std::nullopt));
  EXPECT_TRUE(bless_permitted("force"));
  // An empty CI is refused like the other values, and `Force` shows that case matters.
  for (const char* ci : {"true", "1", "", "Force"}) {
    const auto permitted = bless_permitted(std::string(ci));
    ASSERT_FALSE(permitted) << ci;
    EXPECT_NE(permitted.error().find("CI=force"), std::string::npos) << permitted.error();
  }
}

TEST(BlessPermitted, UnderBazelOnlyWhereTheWorkspaceIsGiven) {
  // Without test_srcdir the run does not count as one under Bazel, so no workspace is asked for.
  EXPECT_TRUE(bless_reaches_the_workspace({}));
  EXPECT_TRUE(bless_reaches_the_workspace({.test_srcdir = "/rf", .build_workspace = "/ws"}));
  EXPECT_TRUE(bless_reaches_the_workspace({.build_workspace = "/ws"}));
  const auto refused =
      bless_reaches_the_workspace({.test_srcdir = "/rf", .test_target = "//:golden_live"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("GOLDEN_LIVE_BLESS=1 refused: under `bazel test`"))
      << refused.error();
  // The suggested command ends with the label taken from test_target.
  EXPECT_TRUE(refused.error().ends_with("GOLDEN_LIVE_BLESS=1 bazel run //:golden_live"))
      << refused.error();
}

class BlessFile : public testing::Test {
 protected:
  std::string path(std::string_view name) const { return platform::join_path(dir_.path(), name); }
  // A file that cannot be read gives a marker text, so the comparison fails and shows it instead
  // of dereferencing an error.
  std::string content(std::string_view name) const {
    auto read = platform::read_file(path(name));
    return read ? *read : "<unreadable>";
  }
  // GoogleTest makes a new fixture object for each test, so no test sees another's files.
  const platform::TempDir dir_ = test_support::temp_dir("golden-bless-");
};

TEST_F(BlessFile, WritesOnlyWhatDiffersAndLeavesEqualFilesUntouched) {
  ASSERT_TRUE(platform::write_file(path("a.stdout"), "old\n"));
  ASSERT_TRUE(platform::write_file(path("b.stdout"), "same\n"));
  // An old modification time shows whether the file was written again.
  std::filesystem::last_write_time(path("b.stdout"), std::filesystem::file_time_type{});
  // Read back rather than assumed, since a file system may round the time it stores.
  const auto before = std::filesystem::last_write_time(path("b.stdout"));

  auto updated = bless_file(dir_.path(), "a.stdout", "new\n");
  auto unchanged = bless_file(dir_.path(), "b.stdout", "same\n");
  auto created = bless_file(dir_.path(), "c.exitcode", "0\n");
  // All three results must hold a value before they are dereferenced below.
  ASSERT_TRUE(updated && unchanged && created);
  EXPECT_EQ(*updated, BlessChange::updated);
  EXPECT_EQ(*unchanged, BlessChange::unchanged);
  EXPECT_EQ(*created, BlessChange::created);
  EXPECT_EQ(content("a.stdout"), "new\n");
  EXPECT_EQ(content("c.exitcode"), "0\n");
  EXPECT_EQ(std::filesystem::last_write_time(path("b.stdout")), before);
  EXPECT_EQ(bless_line(BlessChange::updated, "tests/golden/live/a.stdout"),
            "blessed tests/golden/live/a.stdout (updated)\n");
}

TEST_F(BlessFile, NeverWritesOutsideItsDirectory) {
  // The target is a subdirectory, so `../escape.stdout` would land in the fixture's own directory,
  // where the check after the loop looks for it.
  for (const char* name : {"../escape.stdout", "sub/x.stdout", "..", "", "c:x", "a\\b"}) {
    auto result = bless_file(path("golden"), name, "x");
    EXPECT_FALSE(result.has_value()) << name;
  }
  EXPECT_FALSE(*platform::path_exists(path("escape.stdout")));
#ifndef _WIN32
  // A golden file that is a link to a file elsewhere (as in a runfiles tree): refused; the link
  // stays and its target is untouched.
  ASSERT_TRUE(platform::write_file(path("outside"), "target\n"));
  ASSERT_TRUE(platform::make_dirs(path("golden")));
  std::filesystem::create_symlink(path("outside"), path("golden/l.stdout"));
  auto result = bless_file(path("golden"), "l.stdout", "blessed\n");
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().what.find("it is a link, and bless replaces files, never links"),
            std::string::npos)
      << result.error().what;
  EXPECT_EQ(content("outside"), "target\n");
  EXPECT_TRUE(std::filesystem::is_symlink(path("golden/l.stdout")));
#endif
}

}  // namespace
}  // namespace golden
