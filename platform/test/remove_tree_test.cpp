#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "test_support/files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "deep_chain.h"
#endif

namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;

platform::TempDir temp_dir() {
  return test_support::temp_dir("remove_tree_test-");
}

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
// Runs `body` without the power to override permissions: as "nobody" when running as root (the
// effective user changes for the whole process, and is restored), as itself otherwise.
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

// A directory everyone may write into, so that an unprivileged body can build its tree there.
platform::TempDir open_temp_dir() {
  platform::TempDir dir = temp_dir();
  ::chmod(dir.path().c_str(), 0777);
  return dir;
}

TEST(RemoveTree, RemovesLinksFifosAndSocketsWithoutFollowingThem) {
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

  EXPECT_TRUE(platform::remove_tree(root.string()));

  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(read_file(outside.join("target.txt")), "keep me");
  struct stat st;
  ASSERT_EQ(::stat(outside.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0555u);  // a link's target is never given access
  ::chmod(outside.path().c_str(), 0700);
}

TEST(RemoveTree, GivesItselfAccessToReadOnlyAndClosedDirectoriesInsideTheTree) {
  // Built and removed without privileges, so the permissions really stand in the way.
  platform::TempDir dir = open_temp_dir();
  const fs::path root = fs::path(dir.path()) / "tree";
  unprivileged([&] {
    fs::create_directories(root / "read-only-dir");
    write_file(root / "read-only-dir" / "inside", "x");
    write_file(root / "read-only.txt", "r");
    ::chmod((root / "read-only.txt").c_str(), 0444);
    ::chmod((root / "read-only-dir").c_str(), 0555);
    fs::create_directories(root / "closed-dir" / "deeper");
    write_file(root / "closed-dir" / "deeper" / "inside", "x");
    ::chmod((root / "closed-dir" / "deeper").c_str(), 0);
    ::chmod((root / "closed-dir").c_str(), 0);
    ::chmod(root.c_str(), 0);

    const auto removed = platform::remove_tree(root.string());
    EXPECT_TRUE(removed) << removed.error().message();
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  });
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

TEST(RemoveTree, ATrueFailureIsReportedAndTheRestIsStillRemoved) {
  // parent/ (not writable) holds tree/, which holds a file and a subdirectory. Without the power
  // to override permissions tree/ cannot go: as its owner we empty it first; as someone else its
  // file stays too.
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

constexpr int kDeepChain = 12000;

platform::TempDir deep_temp_dir() {
  return platform_test::deep_temp_dir("remove_tree_test-");
}

using platform_test::make_chain;

TEST(RemoveTree, RemovesAVeryDeepChainOnASmallStack) {
  platform::TempDir dir = deep_temp_dir();
  make_chain(dir.path(), kDeepChain);

  struct Job {
    std::string root;
    bool removed = false;
  } job{dir.path()};
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, 128 * 1024), 0);
  pthread_t thread;
  const auto run = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    j->removed = static_cast<bool>(platform::remove_tree(j->root));
    return nullptr;
  };
  ASSERT_EQ(::pthread_create(&thread, &attr, run, &job), 0);
  ::pthread_join(thread, nullptr);
  ::pthread_attr_destroy(&attr);

  EXPECT_TRUE(job.removed);
  EXPECT_FALSE(fs::exists(dir.path()));
}

// Ends the process with 0 when the tree is removed with at most 16 descriptors allowed.
[[noreturn]] void remove_with_few_descriptors(const std::string& root) {
  const rlimit few{16, 16};
  if (::setrlimit(RLIMIT_NOFILE, &few) != 0) std::_Exit(2);
  const bool removed = static_cast<bool>(platform::remove_tree(root));
  std::_Exit(removed && !fs::exists(root) ? 0 : 1);
}

TEST(RemoveTree, RemovesAVeryDeepChainWithFewDescriptorsLeft) {
  platform::TempDir dir = deep_temp_dir();
  make_chain(dir.path(), kDeepChain);
  // In a child process, so the limit does not reach the rest of the tests.
  EXPECT_EXIT(remove_with_few_descriptors(dir.path()), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
