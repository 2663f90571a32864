#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "test_support/files.h"
#include "test_support/scoped_env.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScopedEnv;
using test_support::write_file;

platform::TempDir temp_dir() {
  return test_support::temp_dir("platform_test-");
}

TEST(TempDir, ConcurrentCallsGetDistinctNewEmptyDirectoriesWithThePrefix) {
  constexpr int threads = 4;
  constexpr int per_thread = 20;
  std::mutex mutex;
  std::vector<platform::TempDir> made;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < per_thread; ++i) {
        platform::TempDir dir = temp_dir();
        const std::lock_guard lock(mutex);
        made.push_back(std::move(dir));
      }
    });
  }
  for (auto& worker : workers) worker.join();

  std::set<std::string> paths;
  for (const auto& dir : made) {
    SCOPED_TRACE(dir.path());
    paths.insert(dir.path());
    EXPECT_TRUE(fs::path(dir.path()).is_absolute());
    EXPECT_TRUE(fs::is_directory(dir.path()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_EQ(fs::path(dir.path()).filename().string().rfind("platform_test-", 0), 0u);
  }
  EXPECT_EQ(paths.size(), made.size());
}

TEST(TempDir, DestructorAndRemoveTakeTheTreeAwayAndAMoveHandsOverOwnership) {
  std::string first_path;
  {
    platform::TempDir first = temp_dir();
    first_path = first.path();
    fs::create_directories(first.join("a/b"));
    write_file(first.join("a/b/file"), "x");
    platform::TempDir second = std::move(first);
    EXPECT_EQ(first.path(), "");
    EXPECT_EQ(second.path(), first_path);
    EXPECT_TRUE(fs::exists(first_path));
  }
  EXPECT_FALSE(fs::exists(first_path));

  platform::TempDir dir = temp_dir();
  const std::string path = dir.path();
  EXPECT_TRUE(dir.remove());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(dir.path(), "");
  EXPECT_TRUE(dir.remove());  // owns nothing any more
}

TEST(TempDir, AGivenParentIsUsedAndAMissingOneIsAnError) {
  const platform::TempDir parent = temp_dir();
  auto inside = platform::TempDir::create("child-", parent.path());
  ASSERT_TRUE(inside);
  EXPECT_EQ(fs::path(inside->path()).parent_path(), parent.path());

  auto missing = platform::TempDir::create("child-", parent.join("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

#ifndef _WIN32
TEST(TempDir, WithoutAParentUsesTmpdirOnlyWhenAbsolute) {
  const platform::TempDir base = temp_dir();
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {base.path(), base.path()}, {base.path() + "/", base.path()},
      {"relative/dir", "/tmp"},   {"", "/tmp"},
      {std::nullopt, "/tmp"},
  };
  for (const auto& [tmpdir, parent] : cases) {
    SCOPED_TRACE(tmpdir.value_or("(unset)"));
    const ScopedEnv env("TMPDIR", tmpdir);
    const platform::TempDir made = temp_dir();
    EXPECT_EQ(fs::path(made.path()).parent_path(), parent);
    EXPECT_EQ(made.path().find("//"), std::string::npos) << made.path();
  }
}
#endif

TEST(Files, WriteReadExistsAndRemoveRoundTrip) {
  const platform::TempDir dir = temp_dir();
  const std::string file = dir.join("f");
  const std::string bytes("bin\0ary\r\n\xff", 11);

  EXPECT_EQ(platform::path_exists(file).value(), false);
  ASSERT_TRUE(platform::write_file(file, bytes));
  EXPECT_EQ(platform::path_exists(file).value(), true);
  EXPECT_EQ(platform::read_file(file).value(), bytes);
  ASSERT_TRUE(platform::write_file(file, "short"));  // truncates
  EXPECT_EQ(platform::read_file(file).value(), "short");
  ASSERT_TRUE(platform::write_file_atomic(file, bytes));
  EXPECT_EQ(platform::read_file(file).value(), bytes);
  ASSERT_TRUE(platform::write_file_atomic(dir.join("new"), "n"));
  EXPECT_EQ(platform::read_file(dir.join("new")).value(), "n");
  EXPECT_EQ(std::set<fs::path>(fs::directory_iterator(dir.path()), {}),
            (std::set<fs::path>{dir.join("f"), dir.join("new")}));  // no temporary left
  ASSERT_TRUE(platform::remove_file(file));
  EXPECT_EQ(platform::path_exists(file).value(), false);
}

TEST(Files, FailuresCarryTheOsReason) {
  const platform::TempDir dir = temp_dir();
  const std::string missing = dir.join("missing/f");
  EXPECT_EQ(platform::read_file(missing).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::write_file(missing, "x").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::write_file_atomic(missing, "x").error(),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::remove_file(missing).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::read_file(dir.path()).error(), std::errc::is_a_directory);
  EXPECT_EQ(platform::read_file(dir.path()).error().message(), "Is a directory");
}

TEST(Files, MakeDirsCreatesMissingParentsAndAcceptsExistingOnes) {
  const platform::TempDir dir = temp_dir();
  ASSERT_TRUE(platform::make_dirs(dir.join("a/b/c")));
  EXPECT_TRUE(fs::is_directory(dir.join("a/b/c")));
  EXPECT_TRUE(platform::make_dirs(dir.join("a/b")));
  EXPECT_TRUE(platform::make_dirs(dir.join("a/b/c/")));
  write_file(dir.join("file"), "");
  EXPECT_EQ(platform::make_dirs(dir.join("file/sub")).error(), std::errc::not_a_directory);
}

#ifndef _WIN32
TEST(Files, ReadFileRefusesAFifoWithoutBlockingAndExistsSeesADanglingLink) {
  const platform::TempDir dir = temp_dir();
  ASSERT_EQ(::mkfifo(dir.join("fifo").c_str(), 0600), 0);
  EXPECT_EQ(platform::read_file(dir.join("fifo")).error(), std::errc::invalid_argument);
  fs::create_symlink(dir.join("nowhere"), dir.join("dangling"));
  EXPECT_EQ(platform::path_exists(dir.join("dangling")).value(), true);
}

TEST(Files, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
  const platform::TempDir dir = temp_dir();
  const std::string file = dir.join("f");
  write_file(file, "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(platform::write_file_atomic(file, "new"));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

TEST(RemoveTree, RemovesNestedDirectoriesAndFilesAndAMissingPathIsSuccess) {
  platform::TempDir dir = temp_dir();
  const fs::path root = dir.path();
  fs::create_directories(root / "a" / "b" / "c");
  fs::create_directories(root / "empty");
  write_file(root / "a" / "b" / "c" / "deep.txt", "deep");
  write_file(root / "a" / "top.txt", "top");
  write_file(root / "file", "");

  EXPECT_TRUE(platform::remove_tree(root.string()));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(platform::remove_tree(root.string()));
}

#ifndef _WIN32
TEST(RemoveTree, RemovesLinksFifosAndSocketsWithoutFollowingAndCopesWithPermissions) {
  const platform::TempDir outside = temp_dir();
  write_file(outside.join("target.txt"), "keep me");
  ::chmod(outside.path().c_str(), 0555);
  platform::TempDir dir = temp_dir();
  const fs::path root = dir.path();

  fs::create_directory_symlink(outside.path(), root / "link-to-dir");
  fs::create_symlink(outside.join("target.txt"), root / "link-to-file");
  fs::create_symlink(root / "nowhere", root / "dangling");
  fs::create_directories(root / "sub");
  fs::create_directory_symlink(outside.path(), root / "sub" / "nested-link");
  ASSERT_EQ(::mkfifo((root / "sub" / "fifo").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (root / "sock").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(sock);

  write_file(root / "read-only.txt", "r");
  ::chmod((root / "read-only.txt").c_str(), 0444);
  fs::create_directories(root / "read-only-dir");
  write_file(root / "read-only-dir" / "inside", "x");
  ::chmod((root / "read-only-dir").c_str(), 0555);
  fs::create_directories(root / "closed-dir" / "deeper");
  write_file(root / "closed-dir" / "deeper" / "inside", "x");
  ::chmod((root / "closed-dir" / "deeper").c_str(), 0);
  ::chmod((root / "closed-dir").c_str(), 0);

  EXPECT_TRUE(platform::remove_tree(root.string()));

  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(read_file(outside.join("target.txt")), "keep me");
  struct stat st;
  ASSERT_EQ(::stat(outside.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0555u);  // a link's target is never given access
  ::chmod(outside.path().c_str(), 0700);
}

TEST(RemoveTree, AStartingPointThatIsALinkIsRemovedNotFollowed) {
  const platform::TempDir outside = temp_dir();
  write_file(outside.join("target.txt"), "keep me");
  const platform::TempDir holder = temp_dir();
  const std::string link = holder.join("link");
  fs::create_directory_symlink(outside.path(), link);

  EXPECT_TRUE(platform::remove_tree(link));

  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(read_file(outside.join("target.txt")), "keep me");
}

// Runs `body` without the privilege to override permissions: as "nobody" when running as root
// (the effective user is changed for the whole process, and restored), as itself otherwise.
template <class Body>
void unprivileged(Body body) {
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  body();
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
}

TEST(RemoveTree, ATrueFailureIsReportedAndTheRestIsStillRemoved) {
  // parent/ (not writable) holds tree/, which holds a file and an ordinary subdirectory. Without
  // the power to override permissions, tree/ cannot go: as its owner we empty it first; as
  // someone else its file stays too.
  platform::TempDir dir = temp_dir();
  ::chmod(dir.path().c_str(), 0755);
  const fs::path tree = fs::path(dir.path()) / "parent" / "tree";
  fs::create_directories(tree / "sub");
  write_file(tree / "file", "x");
  ::chmod(tree.c_str(), 0755);
  ::chmod(tree.parent_path().c_str(), 0555);

  unprivileged([&] {
    const auto removed = platform::remove_tree(tree.string());
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), std::errc::permission_denied);
  });
  EXPECT_TRUE(fs::exists(tree));
  ::chmod(tree.parent_path().c_str(), 0755);
  EXPECT_TRUE(dir.remove());
  EXPECT_FALSE(fs::exists(dir.path()));
}
#endif

TEST(CopyTree, CopiesFilesAndDirectoriesAndLinksAsLinks) {
  const platform::TempDir dir = temp_dir();
  const fs::path from = fs::path(dir.path()) / "from";
  fs::create_directories(from / "a" / "b");
  write_file(from / "a" / "b" / "deep", std::string("d\0e", 3));
  write_file(from / "top", "top");
  fs::create_symlink("../top", from / "a" / "rel-link");
  fs::create_directory_symlink(dir.path(), from / "out-link");

  const fs::path to = fs::path(dir.path()) / "to";
  ASSERT_TRUE(platform::copy_tree(from.string(), to.string()));

  EXPECT_EQ(read_file(to / "a" / "b" / "deep"), std::string("d\0e", 3));
  EXPECT_EQ(read_file(to / "top"), "top");
  EXPECT_TRUE(fs::is_symlink(to / "a" / "rel-link"));
  EXPECT_EQ(fs::read_symlink(to / "a" / "rel-link"), "../top");
  EXPECT_TRUE(fs::is_symlink(to / "out-link"));
  EXPECT_EQ(fs::read_symlink(to / "out-link"), dir.path());

  EXPECT_EQ(platform::copy_tree(from.string(), to.string()).error(), std::errc::file_exists);
}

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

TEST(ProcessFacts, ExecutablePathAndHostName) {
  const std::string exe = platform::executable_path();
  EXPECT_TRUE(fs::path(exe).is_absolute()) << exe;
  EXPECT_TRUE(fs::equivalent(exe, fs::current_path() / "platform_tests") ||
              fs::path(exe).stem() == "platform_tests")
      << exe;
  EXPECT_FALSE(platform::host_name().empty());
}

}  // namespace
