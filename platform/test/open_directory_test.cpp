// Entries made in an open directory and trees copied into it: nothing is written through a link
// below the directory, holes stay holes, and a copy stays within its allowance.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support/files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "deep_chain.h"
#endif

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "open_directory_test-";

// Makes the directory if needed and opens it. ASSERT_TRUE returns without a value and so cannot be
// used in a function that returns one; EXPECT_TRUE reports the path and the reason instead.
platform::OpenDirectory open_made(const fs::path& path) {
  auto dir = platform::OpenDirectory::make(path.string());
  EXPECT_TRUE(dir) << path << ": " << dir.error().message();
  return std::move(dir).value();
}

TEST(OpenDirectory, MakesDirectoriesAndNewFilesInsideIt) {
  const platform::TempDir temp = test_support::temp_dir(kPrefix);
  const fs::path root = fs::path(temp.path()) / "a" / "b";
  const platform::OpenDirectory dir = open_made(root);  // with its missing parents
  const auto sub = dir.make_dir("sub");
  ASSERT_TRUE(sub);
  EXPECT_TRUE(dir.make_dir("sub"));  // an existing directory is taken as it is
  // Seven bytes, with the null in the middle and without the literal's closing one, so a write
  // that stopped at the null would show.
  ASSERT_TRUE(sub->write_new_file("f", std::string("bin\0ary", 7)));
  EXPECT_EQ(test_support::read_file(root / "sub" / "f"), std::string("bin\0ary", 7));

  // An existing file is refused, and the read after it shows that the refusal came before a byte
  // was changed.
  EXPECT_EQ(sub->write_new_file("f", "again").error(), std::errc::file_exists);
  EXPECT_EQ(test_support::read_file(root / "sub" / "f"), std::string("bin\0ary", 7));
  // A name has to be a single entry of the directory. ".." would lead out of it, and "sub/f" would
  // pass through another directory, so both are refused as arguments before the file system
  // decides.
  for (const char* name : {"", ".", "..", "sub/f"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dir.make_dir(name).error(), std::errc::invalid_argument);
    EXPECT_EQ(dir.write_new_file(name, "x").error(), std::errc::invalid_argument);
  }
  test_support::write_file(root / "file", "");
  EXPECT_EQ(dir.make_dir("file").error(), std::errc::not_a_directory);
}

#ifndef _WIN32
// The directory "outside" is the witness: it starts with one file, "kept", and must end with that
// file alone, unchanged, whatever the links inside "real" point at.
TEST(OpenDirectory, NothingIsWrittenThroughALinkBelowIt) {
  const platform::TempDir temp = test_support::temp_dir(kPrefix);
  const fs::path outside = fs::path(temp.path()) / "outside";
  fs::create_directories(outside);
  test_support::write_file(outside / "kept", "kept");
  const fs::path real = fs::path(temp.path()) / "real";
  fs::create_directories(real);
  fs::create_directory_symlink(real, fs::path(temp.path()) / "chosen");

  // The directory itself may be a link: the caller chose it.
  const platform::OpenDirectory dir = open_made(fs::path(temp.path()) / "chosen");
  ASSERT_TRUE(dir.write_new_file("in-real", "x"));
  EXPECT_EQ(test_support::read_file(real / "in-real"), "x");

  fs::create_directory_symlink(outside, real / "dir-link");
  fs::create_symlink(outside / "kept", real / "file-link");
  // Its target does not exist, so an open that follows links and may create files would make "new"
  // in the outside directory.
  fs::create_symlink(outside / "new", real / "dangling-link");
  // A link in the way gives this code, while an ordinary file in the way gives file_exists, so
  // callers can tell the two apart.
  const auto links = std::errc::too_many_symbolic_link_levels;
  EXPECT_EQ(dir.make_dir("dir-link").error(), links);
  EXPECT_EQ(dir.write_new_file("file-link", "x").error(), links);
  EXPECT_EQ(dir.write_new_file("dangling-link", "x").error(), links);

  // A directory moved away and replaced by a link while it is open: what is made in it still
  // lands in it.
  auto sub = dir.make_dir("sub");
  ASSERT_TRUE(sub);
  // From here the path real/sub leads outside, while sub still holds the directory now called
  // "moved". Code that looked the path up again would write "late" and "deeper" into the wrong
  // place.
  fs::rename(real / "sub", real / "moved");
  fs::create_directory_symlink(outside, real / "sub");
  ASSERT_TRUE(sub->write_new_file("late", "late"));
  ASSERT_TRUE(sub->make_dir("deeper"));
  EXPECT_EQ(test_support::read_file(real / "moved" / "late"), "late");
  EXPECT_TRUE(fs::is_directory(real / "moved" / "deeper"));

  // Neither "new" nor "late" nor "deeper" may have appeared here.
  EXPECT_EQ(test_support::entry_names(outside), std::vector<std::string>{"kept"});
  EXPECT_EQ(test_support::read_file(outside / "kept"), "kept");
}
#endif

TEST(CopyTree, CopiesTheTreeAndTakesTheSizesFromTheAllowance) {
  const platform::TempDir temp = test_support::temp_dir(kPrefix);
  const fs::path from = fs::path(temp.path()) / "from";
  fs::create_directories(from / "a" / "b");
  fs::create_directories(from / "empty");
  test_support::write_file(from / "a" / "b" / "deep", std::string("d\0e", 3));
  test_support::write_file(from / "top", "top");
#ifndef _WIN32  // std::filesystem makes no links with mingw; win_platform_test.cpp covers Windows
  // The target is relative, so in the copy the same text leads to the copied "top", not to the
  // source's.
  fs::create_symlink("../top", from / "a" / "rel-link");
  // Leads to the directory that holds both the source and the copy, so following it would take the
  // copy into itself.
  fs::create_directory_symlink(temp.path(), from / "out-link");
  // Must be made anew as a FIFO; opening it to read its contents could wait for a writer that does
  // not come.
  ASSERT_EQ(::mkfifo((from / "fifo").c_str(), 0600), 0);
#endif

  const platform::OpenDirectory dir = open_made(fs::path(temp.path()) / "into");
  platform::CopyAllowance allowance{.bytes_left = 100};
  ASSERT_TRUE(dir.copy_tree("to", from.string(), allowance));
  const fs::path to = fs::path(temp.path()) / "into" / "to";
  EXPECT_EQ(test_support::read_file(to / "a" / "b" / "deep"), std::string("d\0e", 3));
  EXPECT_EQ(test_support::read_file(to / "top"), "top");
  EXPECT_TRUE(fs::is_empty(to / "empty"));
  // "deep" and "top" hold 3 bytes each, so 100 - 6 = 94. The directories, links and FIFO take
  // nothing from the allowance.
  EXPECT_EQ(allowance.bytes_left, 94u);
  EXPECT_TRUE(allowance.left_out.empty());
#ifndef _WIN32
  EXPECT_EQ(fs::read_symlink(to / "a" / "rel-link"), "../top");
  EXPECT_EQ(fs::read_symlink(to / "out-link"), temp.path());
  // symlink_status looks at the entry itself, without following it.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(to / "fifo")));
#endif

  // The entry must be new.
  const auto again = dir.copy_tree("to", from.string(), allowance);
  ASSERT_FALSE(again);
  // The error names the entry relative to the open directory, not by its full path.
  EXPECT_EQ(again.error().path, "to");
  EXPECT_EQ(again.error().code, std::errc::file_exists);
}

TEST(CopyTree, LeavesOutWholeEachFileLargerThanWhatIsLeft) {
  const platform::TempDir temp = test_support::temp_dir(kPrefix);
  const fs::path from = fs::path(temp.path()) / "from";
  fs::create_directories(from / "sub");
  test_support::write_file(from / "a", std::string(10, 'a'));
  test_support::write_file(from / "b", std::string(100, 'b'));
  test_support::write_file(from / "sub" / "c", std::string(6, 'c'));
  test_support::write_file(from / "sub" / "d", std::string(5, 'd'));
  test_support::write_file(from / "sub" / "e", "");

  const platform::OpenDirectory dir = open_made(temp.path());
  platform::CopyAllowance allowance{.bytes_left = 20};
  // Files left out for their size do not make the copy fail. A caller has to look at left_out to
  // learn whether the copy is whole.
  ASSERT_TRUE(dir.copy_tree("to", from.string(), allowance));
  const fs::path to = fs::path(temp.path()) / "to";
  // In name order: a (10 left), b left out, then c (4 left), d left out, e (empty) copied.
  EXPECT_EQ(test_support::entry_names(to), (std::vector<std::string>{"a", "sub"}));
  EXPECT_EQ(test_support::entry_names(to / "sub"), (std::vector<std::string>{"c", "e"}));
  EXPECT_EQ(test_support::read_file(to / "sub" / "c"), "cccccc");
  EXPECT_EQ(allowance.bytes_left, 4u);
  ASSERT_EQ(allowance.left_out.size(), 2u);
  // The recorded path starts with the name of the target, not with that of the source, and the
  // size is the file's full size.
  EXPECT_EQ(allowance.left_out[0].path, "to/b");
  // b has 100 bytes with 10 left. It takes nothing from the allowance, which is why the 6 bytes of
  // c still fit afterwards.
  EXPECT_EQ(allowance.left_out[0].size, 100u);
  EXPECT_EQ(allowance.left_out[1].path, "to/sub/d");
  EXPECT_EQ(allowance.left_out[1].size, 5u);
}

#ifndef _WIN32
TEST(CopyTree, HolesStayHoles) {
  const platform::TempDir temp = test_support::temp_dir(kPrefix);
  const fs::path from = fs::path(temp.path()) / "from";
  fs::create_directories(from);
  // 64 MiB: data at the start and in the middle, holes around, a hole at the end.
  constexpr off_t kSize = off_t{64} << 20;
  constexpr off_t kMiddle = off_t{32} << 20;
  const int fd = ::open((from / "sparse").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // pwrite puts the bytes at a given offset, so the range between byte 4 and kMiddle is never
  // written and can stay a hole.
  ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
  ASSERT_EQ(::pwrite(fd, "middle", 6, kMiddle), 6);
  // Extends the file past its last data, leaving a hole of 32 MiB less 6 bytes at the end. A copy
  // that stopped at the last data would come out too short.
  ASSERT_EQ(::ftruncate(fd, kSize), 0);
  ::close(fd);

  const platform::OpenDirectory dir = open_made(temp.path());
  platform::CopyAllowance allowance{.bytes_left = std::uint64_t{1} << 30};
  ASSERT_TRUE(dir.copy_tree("to", from.string(), allowance));
  const fs::path copy = fs::path(temp.path()) / "to" / "sparse";
  EXPECT_EQ(fs::file_size(copy), static_cast<std::uintmax_t>(kSize));
  // 1024 MiB less 64 MiB leaves 960 MiB, although just ten bytes of the file are data.
  EXPECT_EQ(allowance.bytes_left, (std::uint64_t{1} << 30) - kSize);  // the size counts, holes too
  const std::string bytes = test_support::read_file(copy);
  EXPECT_EQ(bytes.substr(0, 4), "head");
  EXPECT_EQ(bytes.substr(kMiddle, 6), "middle");
  // The first byte after "head" that is not null must be the "m" at kMiddle, so the hole reads as
  // zeros and the data has not shifted.
  EXPECT_EQ(bytes.find_first_not_of('\0', 4), static_cast<std::size_t>(kMiddle));
  EXPECT_EQ(bytes.find_first_not_of('\0', kMiddle + 6), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes. Fully written, 64 MiB would take 131072 of them; the
  // limit of 1 MiB is 2048, which leaves room for whole file system blocks around the two pieces
  // of data.
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "blocks: " << st.st_blocks;
}

TEST(CopyTree, ATargetTakenByALinkIsRefused) {
  const platform::TempDir temp = test_support::temp_dir(kPrefix);
  const fs::path outside = fs::path(temp.path()) / "outside";
  fs::create_directories(outside);
  const fs::path from = fs::path(temp.path()) / "from";
  fs::create_directories(from);
  test_support::write_file(from / "f", "f");
  // The target name is already a link to an existing directory, so a copy that accepted it would
  // put "f" into "outside".
  fs::create_directory_symlink(outside, fs::path(temp.path()) / "to");

  const platform::OpenDirectory dir = open_made(temp.path());
  platform::CopyAllowance allowance{.bytes_left = 100};
  const auto copied = dir.copy_tree("to", from.string(), allowance);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().path, "to");
  EXPECT_EQ(copied.error().code, std::errc::too_many_symbolic_link_levels);
  EXPECT_TRUE(fs::is_empty(outside));
}

// Ends the process with 0 when the chain is copied whole with at most 16 descriptors allowed.
[[noreturn]] void copy_with_few_descriptors(const std::string& from, const std::string& into) {
  // Opened before the limit is lowered, so the small allowance is tested on the copy and not on
  // this setup.
  auto dir = platform::OpenDirectory::make(into);
  const rlimit few{16, 16};
  // Status 2 means that the setup failed and 1 that the copy did. _Exit leaves without running
  // exit handlers or static destructors, which belong to the parent's test run.
  if (!dir || ::setrlimit(RLIMIT_NOFILE, &few) != 0) std::_Exit(2);
  // The file at the bottom may hold at most one byte; a larger one would be left out and the final
  // check in the test below would miss it.
  platform::CopyAllowance allowance{.bytes_left = 1};
  const bool copied = static_cast<bool>(dir->copy_tree("copy", from, allowance));
  std::_Exit(copied ? 0 : 1);
}

TEST(CopyTree, CopiesAVeryDeepChainWithFewDescriptorsLeft) {
  const platform::TempDir temp = platform_test::deep_temp_dir(std::string(kPrefix));
  const std::string from = temp.join("from");
  fs::create_directories(from);
  // 2000 levels against 16 descriptors: a copy that kept one open per level would run out long
  // before the bottom.
  constexpr int kDepth = 2000;
  platform_test::make_chain(from, kDepth);
  // In a child process, so the limit does not reach the rest of the tests.
  EXPECT_EXIT(copy_with_few_descriptors(from, temp.path()), testing::ExitedWithCode(0), "");
  // The bottom of the copy is where the chain's is.
  int fd = ::open(temp.join("copy").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Goes down one "d" at a time, closing the parent once the child is open, so two descriptors are
  // enough and no path of thousands of characters is needed. A missing level makes fd negative,
  // which ends the loop and fails the assertion after it.
  for (int level = 0; level < kDepth && fd >= 0; ++level) {
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  struct stat st;
  EXPECT_EQ(::fstatat(fd, "bottom", &st, 0), 0);
  ::close(fd);
}
#endif

}  // namespace
