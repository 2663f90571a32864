#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "scoped_env.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using platform_test::ScopedEnv;

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

TEST(MakeTempDir, ConcurrentCallsGetDistinctNewEmptyDirectories) {
  constexpr int threads = 4;
  constexpr int per_thread = 20;
  std::mutex mutex;
  std::vector<std::string> made;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < per_thread; ++i) {
        std::string path = platform::make_temp_dir();
        const std::lock_guard lock(mutex);
        made.push_back(std::move(path));
      }
    });
  }
  for (auto& worker : workers) worker.join();

  EXPECT_EQ(std::set<std::string>(made.begin(), made.end()).size(), made.size());
  for (const auto& path : made) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(fs::path(path).is_absolute());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
    EXPECT_EQ(fs::path(path).filename().string().rfind("golden_live-", 0), 0u);
    platform::remove_tree(path);
  }
}

#ifndef _WIN32
TEST(MakeTempDir, UsesTmpdirOnlyWhenAbsolute) {
  const std::string base = platform::make_temp_dir();
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {base, base}, {base + "/", base},     {"relative/dir", "/tmp"},
      {"", "/tmp"}, {std::nullopt, "/tmp"},
  };
  for (const auto& [tmpdir, parent] : cases) {
    SCOPED_TRACE(tmpdir.value_or("(unset)"));
    const ScopedEnv env("TMPDIR", tmpdir);
    const std::string made = platform::make_temp_dir();
    EXPECT_EQ(fs::path(made).parent_path(), parent);
    EXPECT_EQ(made.find("//"), std::string::npos) << made;
    EXPECT_TRUE(fs::is_directory(made));
    platform::remove_tree(made);
  }
  platform::remove_tree(base);
}

TEST(MakeTempDir, FailureThrowsTheSystemsDescription) {
  const ScopedEnv env("TMPDIR", "/nonexistent-golden-platform-dir");
  try {
    platform::make_temp_dir();
    ADD_FAILURE() << "a directory was created";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().message(), "No such file or directory");
  }
}
#endif

TEST(RemoveTree, RemovesNestedDirectoriesAndFiles) {
  const fs::path root = platform::make_temp_dir();
  fs::create_directories(root / "a" / "b" / "c");
  fs::create_directories(root / "empty");
  write_file(root / "a" / "b" / "c" / "deep.txt", "deep");
  write_file(root / "a" / "top.txt", "top");
  write_file(root / "file", "");

  platform::remove_tree(root.string());
  EXPECT_FALSE(fs::exists(root));
  platform::remove_tree(root.string());  // already gone: nothing to do, nothing thrown
  EXPECT_FALSE(fs::exists(root));
}

#ifndef _WIN32
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RemoveTree, RemovesLinksWithoutFollowingThemAndCopesWithPermissions) {
  const fs::path outside = platform::make_temp_dir();
  write_file(outside / "target.txt", "keep me");
  const fs::path root = platform::make_temp_dir();

  fs::create_directory_symlink(outside, root / "link-to-dir");
  fs::create_symlink(outside / "target.txt", root / "link-to-file");
  fs::create_symlink(root / "nowhere", root / "dangling");
  fs::create_directories(root / "sub");
  fs::create_directory_symlink(outside, root / "sub" / "nested-link");

  write_file(root / "read-only.txt", "r");
  ::chmod((root / "read-only.txt").c_str(), 0444);
  fs::create_directories(root / "read-only-dir");
  write_file(root / "read-only-dir" / "inside", "x");
  ::chmod((root / "read-only-dir").c_str(), 0555);
  fs::create_directories(root / "closed-dir" / "deeper");
  write_file(root / "closed-dir" / "deeper" / "inside", "x");
  ::chmod((root / "closed-dir").c_str(), 0);

  platform::remove_tree(root.string());

  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(read_file(outside / "target.txt"), "keep me");
  platform::remove_tree(outside.string());
}

TEST(RemoveTree, AStartingPointThatIsALinkIsRemovedNotFollowed) {
  const fs::path outside = platform::make_temp_dir();
  write_file(outside / "target.txt", "keep me");
  const fs::path holder = platform::make_temp_dir();
  const fs::path link = holder / "link";
  fs::create_directory_symlink(outside, link);

  platform::remove_tree(link.string());

  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(read_file(outside / "target.txt"), "keep me");
  platform::remove_tree(outside.string());
  platform::remove_tree(holder.string());
}
#endif

TEST(JoinPath, PutsOneSeparatorBetweenTheParts) {
#ifdef _WIN32
  const std::string sep = "\\";
#else
  const std::string sep = "/";
#endif
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"home", ".vyx", "home" + sep + ".vyx"},
      {"home", ".claude/settings.json", "home" + sep + ".claude/settings.json"},
      {"", "x", sep + "x"},
  };
  for (const auto& [base, rel, joined] : cases) {
    EXPECT_EQ(platform::join_path(base, rel), joined);
  }
}

}  // namespace
