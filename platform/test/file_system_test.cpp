/*
 * Exercises the file calls of the platform library on the real file system, along with path
 * joining and a few facts about the process. A test that needs files makes its own TempDir first
 * and builds its paths with join, so tests do not meet in one directory and the destructor clears
 * up after them. Most results come back wrapped: an ASSERT on the wrapper guards later uses, and
 * failures are compared with std::errc values. Many outcomes are checked through std::filesystem
 * or the test_support helpers, so that a platform call is not judged by its sibling alone. Cases
 * built on POSIX calls or symbolic links are left out on Windows.
 */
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
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScopedEnv;
using test_support::write_file;

// Gives the directories the prefix that the first test looks for. The result owns its directory,
// so keep it in a variable for as long as paths inside it are used.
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
        // Made before the lock is taken, so that the calls of the four threads can overlap; the
        // mutex covers just the shared vector.
        platform::TempDir dir = temp_dir();
        const std::lock_guard lock(mutex);
        made.push_back(std::move(dir));
      }
    });
  }
  // The vector is read without the mutex from here on, so the workers must have ended. A
  // std::thread destroyed while still joinable would also end the process.
  for (auto& worker : workers) worker.join();

  std::set<std::string> paths;
  // The vector still owns the directories, so they exist while they are inspected.
  for (const auto& dir : made) {
    SCOPED_TRACE(dir.path());
    paths.insert(dir.path());
    EXPECT_TRUE(fs::path(dir.path()).is_absolute());
    EXPECT_TRUE(fs::is_directory(dir.path()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // With a start position of 0, rfind can match at the front or not at all, so 0 means that the
    // name begins with the prefix.
    EXPECT_EQ(fs::path(dir.path()).filename().string().rfind("platform_test-", 0), 0u);
  }
  // 4 threads times 20 make 80 directories; two calls returning one path would leave 79 in the
  // set.
  EXPECT_EQ(paths.size(), made.size());
}

TEST(TempDir, DestructorAndRemoveTakeTheTreeAwayAndAMoveHandsOverOwnership) {
  std::string first_path;
  {
    platform::TempDir first = temp_dir();
    first_path = first.path();
    // A nested tree with a file in it, so that the destructor has to remove recursively; an empty
    // directory would not show that.
    fs::create_directories(first.join("a/b"));
    write_file(first.join("a/b/file"), "x");
    // Locals are destroyed in reverse order, so second goes before first. The moved-from object
    // must hold no path by then, or it would try to remove the same tree again.
    platform::TempDir second = std::move(first);
    EXPECT_EQ(first.path(), "");
    EXPECT_EQ(second.path(), first_path);
    EXPECT_TRUE(fs::exists(first_path));
  }
  EXPECT_FALSE(fs::exists(first_path));

  platform::TempDir dir = temp_dir();
  const std::string path = dir.path();
  // An explicit remove reports success and gives up the path, so the later destructor has nothing
  // left to take away.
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

  // A missing parent is reported, not created on the way, unlike what make_dirs does with missing
  // parents.
  auto missing = platform::TempDir::create("child-", parent.join("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

#ifndef _WIN32
TEST(TempDir, WithoutAParentUsesTmpdirOnlyWhenAbsolute) {
  const platform::TempDir base = temp_dir();
  // Each pair holds a value for TMPDIR, nullopt meaning unset, and the parent expected from it. A
  // relative or empty value falls back to /tmp, just as an unset one does.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {base.path(), base.path()}, {base.path() + "/", base.path()},
      {"relative/dir", "/tmp"},   {"", "/tmp"},
      {std::nullopt, "/tmp"},
  };
  for (const auto& [tmpdir, parent] : cases) {
    SCOPED_TRACE(tmpdir.value_or("(unset)"));
    // Has to be in place before temp_dir() runs, since the variable is what steers the choice of
    // parent.
    const ScopedEnv env("TMPDIR", tmpdir);
    const platform::TempDir made = temp_dir();
    EXPECT_EQ(fs::path(made.path()).parent_path(), parent);
    // Needed beside the check above: comparing fs::path values goes by components, so a doubled
    // slash from the base that ends in one would pass there unnoticed.
    EXPECT_EQ(made.path().find("//"), std::string::npos) << made.path();
  }
}
#endif

TEST(Files, WriteReadExistsAndRemoveRoundTrip) {
  const platform::TempDir dir = temp_dir();
  const std::string file = dir.join("f");
  // The length is given because a plain C string would end at the first null. It counts ten bytes
  // and the literal's closing null. The carriage return, newline and 0xff would expose newline
  // translation or decoding as text.
  const std::string bytes("bin\0ary\r\n\xff", 11);

  // A missing file is the value false, not an error; value() would not yield a bool if the lookup
  // itself had failed.
  EXPECT_EQ(platform::path_exists(file).value(), false);
  ASSERT_TRUE(platform::write_file(file, bytes));
  EXPECT_EQ(platform::path_exists(file).value(), true);
  EXPECT_EQ(platform::read_file(file).value(), bytes);
  ASSERT_TRUE(platform::write_file(file, "short"));  // truncates
  EXPECT_EQ(platform::read_file(file).value(), "short");
  // Covers replacing an existing file; the write to "new" below covers a name that does not exist
  // yet.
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
  // The directory "missing" does not exist, so each operation has to pass on the system's own code
  // instead of a general failure.
  EXPECT_EQ(platform::read_file(missing).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::write_file(missing, "x").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::write_file_atomic(missing, "x").error(),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::remove_file(missing).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::read_file(dir.path()).error(), std::errc::is_a_directory);
  // The wording is part of what is checked, not just the code.
  EXPECT_EQ(platform::read_file(dir.path()).error().message(), "Is a directory");
}

TEST(Files, OutputFileTruncatesThenEachWriteLandsAtOnce) {
  const platform::TempDir dir = temp_dir();
  const std::string path = dir.join("log");
  write_file(path, "left over from before\n");
  auto file = platform::OutputFile::create(path);
  ASSERT_TRUE(file);
  // Creating alone empties the file, before the first write.
  EXPECT_EQ(read_file(path), "");
  // The file is read back while it is still open, so bytes held in a buffer until close would be
  // missing here.
  ASSERT_TRUE(file->write("first\n"));
  EXPECT_EQ(read_file(path), "first\n");
  ASSERT_TRUE(file->write("second\n"));
  EXPECT_EQ(read_file(path), "first\nsecond\n");

  EXPECT_EQ(platform::OutputFile::create(dir.join("no/such/dir")).error(),
            std::errc::no_such_file_or_directory);
#ifndef _WIN32
  // Linux's /dev/full opens normally and fails writes for lack of space, so the error has to come
  // out of write itself.
  auto full = platform::OutputFile::create("/dev/full");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->write("x").error(), std::errc::no_space_on_device);
#endif
}

// Written in pieces, the file replaces the old one only when committed; one dropped before its
// commit leaves the old file as it was and nothing beside it.
TEST(Files, AtomicFileReplacesTheOldOneOnlyAtItsCommit) {
  const platform::TempDir dir = temp_dir();
  const std::string path = dir.join("doc");
  write_file(path, "old");
  // Compares the whole listing, so a temporary file left behind by a drop or a commit fails the
  // test.
  const auto only_the_file = [&] {
    EXPECT_EQ(std::set<fs::path>(fs::directory_iterator(dir.path()), {}),
              std::set<fs::path>{fs::path(path)});
  };
  {
    // Goes out of scope without a commit, which has to discard the written bytes and their
    // temporary file.
    auto dropped = platform::AtomicFile::create(path);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->write("never seen"));
  }
  EXPECT_EQ(read_file(path), "old");
  only_the_file();

  auto file = platform::AtomicFile::create(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("first, "));
  ASSERT_TRUE(file->write("second"));
  // Both pieces are written by now, yet readers of the path still see the old contents.
  EXPECT_EQ(read_file(path), "old");
  platform::AtomicFile moved = std::move(*file);  // the move hands the file over whole
  ASSERT_TRUE(moved.commit());
  EXPECT_EQ(read_file(path), "first, second");
  only_the_file();
  EXPECT_FALSE(moved.commit());  // once

  // The missing parent shows up at create, before a caller has written anything.
  EXPECT_EQ(platform::AtomicFile::create(dir.join("no/such/dir")).error(),
            std::errc::no_such_file_or_directory);
}

TEST(Files, MakeDirsCreatesMissingParentsAndAcceptsExistingOnes) {
  const platform::TempDir dir = temp_dir();
  ASSERT_TRUE(platform::make_dirs(dir.join("a/b/c")));
  EXPECT_TRUE(fs::is_directory(dir.join("a/b/c")));
  EXPECT_TRUE(platform::make_dirs(dir.join("a/b")));
  // A trailing separator does not count as one more, empty, component.
  EXPECT_TRUE(platform::make_dirs(dir.join("a/b/c/")));
  write_file(dir.join("file"), "");
  // A regular file stands where a parent directory is needed, and it is not replaced.
  EXPECT_EQ(platform::make_dirs(dir.join("file/sub")).error(), std::errc::not_a_directory);
}

#ifndef _WIN32
// Opening a FIFO for reading normally waits for a writer, and none comes here, so a blocking open
// would hang the test instead of failing it.
TEST(Files, ReadFileRefusesAFifoWithoutBlocking) {
  const platform::TempDir dir = temp_dir();
  ASSERT_EQ(::mkfifo(dir.join("fifo").c_str(), 0600), 0);
  EXPECT_EQ(platform::read_file(dir.join("fifo")).error(), std::errc::invalid_argument);
}

TEST(Files, ExistsSeesALinkItselfOrWhatItLeadsTo) {
  const platform::TempDir dir = temp_dir();
  write_file(dir.join("file"), "x");
  fs::create_directory(dir.join("dir"));
  // A relative target is resolved from the directory holding the link, so this leads to the "file"
  // beside it.
  fs::create_symlink("file", dir.join("to-file"));
  fs::create_symlink(dir.path(), dir.join("to-dir"));
  fs::create_symlink("nowhere", dir.join("dangling"));
  // The two links point at each other. Following them cannot end at an entry, which counts as not
  // existing rather than as an error.
  fs::create_symlink("loop-b", dir.join("loop-a"));
  fs::create_symlink("loop-a", dir.join("loop-b"));
  // Expected answers per name: whether the entry itself exists, whether something is found when
  // links are followed, and whether the entry is a link. "dangling" gives true, false, true. The
  // "below" names pass through a file or a dead link and must still come back as false, not as
  // errors.
  const struct {
    const char* name;
    bool itself;
    bool followed;
    bool link;
  } rows[] = {
      {"file", true, true, false},
      {"dir", true, true, false},
      {"to-file", true, true, true},
      {"to-dir", true, true, true},
      {"dangling", true, false, true},
      {"loop-a", true, false, true},
      {"missing", false, false, false},
      {"file/below", false, false, false},
      {"dangling/below", false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.join(row.name);
    EXPECT_EQ(platform::path_exists(path).value(), row.itself);
    EXPECT_EQ(platform::path_exists(path, platform::Links::followed).value(), row.followed);
    EXPECT_EQ(platform::is_link(path).value(), row.link);
  }
  const auto names = platform::directory_entries(dir.path());
  ASSERT_TRUE(names);
  // Collected into a set, so the order of the listing does not matter. "." and ".." must not be
  // among the names.
  EXPECT_EQ(
      std::set<std::string>(names->begin(), names->end()),
      (std::set<std::string>{"file", "dir", "to-file", "to-dir", "dangling", "loop-a", "loop-b"}));
  EXPECT_EQ(platform::directory_entries(dir.join("missing")).error(),
            std::errc::no_such_file_or_directory);
}

TEST(ListTree, ListsEachDirectoryBeforeItsEntriesInNameOrder) {
  const platform::TempDir dir = temp_dir();
  fs::create_directories(dir.join("b/d"));
  fs::create_directories(dir.join("a.d"));
  write_file(dir.join("b/d/e"), "");
  write_file(dir.join("b/c"), "");
  write_file(dir.join("a"), "");
  using Kind = platform::TreeEntry::Kind;
  // The vector is compared in order: a directory comes before its contents, and the contents of
  // b/d come before the next entry of b.
  std::vector<std::pair<std::string, Kind>> expected = {
      {"a", Kind::file},   {"a.d", Kind::directory}, {"b", Kind::directory},
      {"b/c", Kind::file}, {"b/d", Kind::directory}, {"b/d/e", Kind::file}};
#ifndef _WIN32
  // Points back at the root of the listing, so following it would descend again and again. Its
  // name sorts after "d", which is why it can be appended to the expected list.
  fs::create_directory_symlink(dir.path(), dir.join("b/loop"));
  expected.emplace_back("b/loop", Kind::link);  // never followed
#endif
  const auto listed = platform::list_tree(dir.path());
  ASSERT_TRUE(listed) << listed.error().message();
  std::vector<std::pair<std::string, Kind>> got;
  for (const platform::TreeEntry& entry : *listed) got.emplace_back(entry.path, entry.kind);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(platform::list_tree(dir.join("missing")).error(), std::errc::no_such_file_or_directory);
}

TEST(Files, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
  const platform::TempDir dir = temp_dir();
  const std::string file = dir.join("f");
  // The mode set next, 0640, is neither 0644, usual for new files under umask 022, nor mkstemp's
  // 0600, so it shows whether the old file's mode was carried over.
  write_file(file, "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(platform::write_file_atomic(file, "new"));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

// Only a temporary file of atomic writing whose process is gone is removed: not one of a running
// process (this one, or another), not a directory, and no other name.
TEST(Files, RemoveStaleTempFilesTakesOnlyThoseOfEndedProcesses) {
  const platform::TempDir dir = temp_dir();
  const std::string self = std::to_string(platform::process_id());
  // No process has this id: above Linux's largest, and not a multiple of four as Windows' are.
  const std::string gone = "999999999";
  // Apart from the first, which names this process, each name breaks the pattern in one way: no
  // last part, an empty last part, a leading zero in the id, an id that is no number, text before
  // the prefix, or no id.
  std::vector<std::string> kept = {".tmp-" + self + "-abcdef",
                                   ".tmp-" + gone,
                                   ".tmp-" + gone + "-",
                                   ".tmp-0" + gone + "-ab",
                                   ".tmp-x-abcdef",
                                   "a.tmp-" + gone + "-ab",
                                   ".tmp-abcdef"};
#ifndef _WIN32
  // Stands for another running process. Had the parent ended, getppid would name the process that
  // adopted this one.
  kept.push_back(".tmp-" + std::to_string(::getppid()) + "-abcdef");
#endif
  for (const std::string& name : kept) write_file(dir.join(name), "kept");
  write_file(dir.join(".tmp-" + gone + "-abcdef"), "stale");
  // Its name fits the pattern and its process is gone, so being a directory is the sole reason to
  // keep it.
  fs::create_directory(dir.join(".tmp-" + gone + "-dir"));

  const auto removed = platform::remove_stale_temp_files(dir.path());
  ASSERT_TRUE(removed) << removed.error().message();
  // The call returns bare names, not paths.
  EXPECT_EQ(*removed, std::vector<std::string>{".tmp-" + gone + "-abcdef"});
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.join(name))) << name;
  EXPECT_TRUE(fs::is_directory(dir.join(".tmp-" + gone + "-dir")));
  EXPECT_FALSE(platform::remove_stale_temp_files(dir.join("missing")));
}

TEST(JoinPath, PutsOneSeparatorBetweenTheParts) {
#ifdef _WIN32
  const std::string sep = "\\";
#else
  const std::string sep = "/";
#endif
  // Separators inside the second part stay as they are, even on Windows. An empty base still gets
  // its separator, so "x" becomes "/x" on POSIX.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"home", ".vyx", "home" + sep + ".vyx"},
      {"home", ".claude/settings.json", "home" + sep + ".claude/settings.json"},
      {"", "x", sep + "x"},
  };
  for (const auto& [base, rel, joined] : cases) {
    EXPECT_EQ(platform::join_path(base, rel), joined);
  }
}

TEST(AbsolutePath, ARelativePathIsTakenFromTheWorkingDirectory) {
  const fs::path cwd = fs::current_path();
  // Compared as fs::path, so the kind of separator in the returned string does not matter on
  // Windows.
  EXPECT_EQ(fs::path(platform::absolute_path("rel/dir").value()), cwd / "rel" / "dir");
  EXPECT_EQ(fs::path(platform::absolute_path(cwd.string()).value()), cwd);
#ifndef _WIN32
  EXPECT_EQ(platform::absolute_path("/already/absolute").value(), "/already/absolute");
#endif
}

TEST(ProcessFacts, ExecutablePathAndHostName) {
  const std::string exe = platform::executable_path();
  EXPECT_TRUE(fs::path(exe).is_absolute()) << exe;
  // equivalent compares the files rather than their spelling, so a link to the binary matches too;
  // stem drops an ending such as .exe.
  EXPECT_TRUE(fs::equivalent(exe, fs::current_path() / "platform_tests") ||
              fs::path(exe).stem() == "platform_tests")
      << exe;
  EXPECT_FALSE(platform::host_name().empty());
}

}  // namespace
