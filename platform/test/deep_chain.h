#pragma once
// POSIX only: very deep directory chains for the tree walks' tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform.h"
#include "test_support/files.h"

namespace platform_test {

// A chain of nested directories `d/d/d/...` below root, with a file at the bottom. Built through
// descriptors: its full path is far longer than any path the OS accepts.
inline void make_chain(const std::string& root, int depth) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0) << "level " << i;
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0) << "level " << i;
    fd = next;
  }
  const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_GE(file, 0);
  ::close(file);
  ::close(fd);
}

// Removing a deep chain costs ext4 over a minute whoever removes it; a memory file system, where
// there is one, keeps the test about the walk.
inline platform::TempDir deep_temp_dir(const std::string& prefix) {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) {
    if (auto made = platform::TempDir::create(prefix, "/dev/shm")) return std::move(made).value();
  }
  return test_support::temp_dir(prefix);
}

}  // namespace platform_test
