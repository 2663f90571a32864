// Finding the golden files and the program under test in the build tree, under Bazel and in a
// relocated copy; and the paths shown to people.

#include "golden/locate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/platform.h"

namespace golden {
namespace {

// Only `built` is a full path. The other two are relative and get joined to a directory taken from
// the row's RunSite, which is why the expected paths below are put together by hand.
const Place kGoldens{.built = platform::join_path("/src/proj", "tests/golden/live"),
                     .runfiles = "tests/golden/live",
                     .beside = "tests/golden/live"};

struct LocateRow {
  const char* what;
  // Stands in for the file system: a path exists for the row exactly when it is in this set, so no
  // row depends on the real disk.
  std::set<std::string> existing;
  RunSite site;
  std::string expected;
};

TEST(Locate, PrefersRunfilesThenTheBuildThenBesideTheExecutable) {
  // Runfiles paths have three parts: test_srcdir, then the workspace name, then the relative path.
  // With no workspace name, `__main__` takes the middle place.
  const std::string runfiles =
      platform::join_path(platform::join_path("/rf", "golden_live"), "tests/golden/live");
  const std::string beside = platform::join_path("/opt/bin", "tests/golden/live");
  const std::string main_runfiles =
      platform::join_path(platform::join_path("/rf", "__main__"), "tests/golden/live");
  // Rows that list several existing paths pin the precedence: the bless workspace, then runfiles,
  // then the built path, then beside the executable. Rows that list one path pin the fall-through.
  const LocateRow rows[] = {
      {"build tree",
       {kGoldens.built, beside},
       {.executable = "/opt/bin/golden_live"},
       kGoldens.built},
      {"Bazel: runfiles win over the mounted source tree",
       {kGoldens.built, runfiles},
       {.test_srcdir = "/rf", .test_workspace = "golden_live"},
       runfiles},
      {"Bazel without a workspace name", {main_runfiles}, {.test_srcdir = "/rf"}, main_runfiles},
      {"TEST_SRCDIR without the file falls through",
       {kGoldens.built},
       {.test_srcdir = "/rf", .test_workspace = "golden_live"},
       kGoldens.built},
      {"relocated: the build tree is gone",
       {beside},
       {.executable = "/opt/bin/golden_live"},
       beside},
      {"bazel run in bless mode: the workspace's files, which bless writes",
       {kGoldens.built, runfiles, platform::join_path("/ws", "tests/golden/live")},
       {.test_srcdir = "/rf", .test_workspace = "golden_live", .bless_workspace = "/ws"},
       platform::join_path("/ws", "tests/golden/live")},
      {"a bless workspace without the file falls through",
       {runfiles},
       {.test_srcdir = "/rf", .test_workspace = "golden_live", .bless_workspace = "/ws"},
       runfiles},
      {"nothing exists: the built path, as messages name it",
       {},
       {.test_srcdir = "/rf", .executable = "/opt/bin/golden_live"},
       kGoldens.built},
  };
  for (const LocateRow& row : rows) {
    const auto exists = [&row](const std::string& path) { return row.existing.count(path) > 0; };
    EXPECT_EQ(locate(kGoldens, row.site, exists), row.expected) << row.what;
  }
}

TEST(ShownPath, RelativeToTheFirstRootItLiesBelow) {
  // The path is not below `/rf/ws`, so that root is passed over and the second one is stripped.
  EXPECT_EQ(shown_path("/src/proj/tests/golden/live/a.stdout", {"/rf/ws", "/src/proj"}),
            "tests/golden/live/a.stdout");
  // A root with a trailing slash gives the same result as one without.
  EXPECT_EQ(shown_path("/src/proj/tests/x", {"/src/proj/"}), "tests/x");
  // A sibling whose name only starts like the root is not below it.
  EXPECT_EQ(shown_path("/src/project/x", {"/src/proj"}), "/src/project/x");
  // Shown with "/" throughout, also where Windows joins mixed separators.
  EXPECT_EQ(shown_path("C:\\p\\tests\\x", {"C:\\p"}), "tests/x");
  EXPECT_EQ(shown_path("C:\\p\\tests/golden/live\\a.stdout", {"C:\\p"}),
            "tests/golden/live/a.stdout");
}

TEST(ParentDir, EitherSeparator) {
  EXPECT_EQ(parent_dir("/opt/bin/golden_live"), "/opt/bin");
  EXPECT_EQ(parent_dir("C:\\bin\\golden_live.exe"), "C:\\bin");
  // The only separator here is the root itself, so it is kept. Cutting before it would give the
  // empty string, which is the result for a name with no directory at all.
  EXPECT_EQ(parent_dir("/golden_live"), "/");
  EXPECT_EQ(parent_dir("golden_live"), "");
}

}  // namespace
}  // namespace golden
