/*
 * Runs a small helper program through run_captured and checks what comes back: arguments,
 * environment, working directory, the three standard streams, exit codes and start failures. A
 * test builds a Command, usually with child(), whose first argument picks the helper's mode, then
 * compares the captured output and exit code with what that mode should give. Later tests run
 * children from several threads at once and check that no descriptor or child process is left
 * over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "child_arguments.h"
#include "platform/platform.h"
#include "test_support/files.h"
#include "test_support/lines.h"
#include "test_support/scoped_env.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;

// Builds a command with no overrides and no working directory of its own; tests that need more set
// the fields on the result.
platform::Command child(std::vector<std::string> args) {
  return platform::Command{PLATFORM_TEST_CHILD, std::move(args), {}, std::nullopt};
}

// The child writes in text mode, which adds "\r" before each line break on Windows.
std::vector<std::string> lines(std::string_view output) {
  return test_support::lines_dropping_cr(output);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. With no line at
// all it returns an empty string, so the caller's comparison goes on without reading a missing
// element.
std::string single_line(const platform::Finished& finished) {
  const auto all = lines(finished.out);
  EXPECT_EQ(all.size(), 1u) << finished.out;
  return all.empty() ? std::string() : all.front();
}

platform::TempDir temp_dir() {
  return test_support::temp_dir("platform_test-");
}

// The lists hold what a shell or a command-line parser would change: empty arguments, outer
// spaces, quotes, backslashes before a quote, wildcards and variable references. An empty list
// must also stay distinct from a list with one empty argument.
TEST(RunCaptured, ArgumentsArriveVerbatim) {
  platform_test::expect_arguments_arrive(
      PLATFORM_TEST_CHILD,
      {
          {},
          {""},
          {"plain", "two words", "", "  lead and trail  ", "tab\tinside"},
          {"\"double\"", "'single'", "say \"hi\" there", "back\\slash\\", "trailing\\\"", "\\\\\""},
          {"*", "?", "$HOME", "%PATH%", "a;b|c&d>e", "`x`", "--flag=1", "-"},
#ifndef _WIN32
          {"h\xC3\xA9llo \xE2\x9C\x93"},
#endif
      },
      [](const std::string& argument) { return argument; });
}

// What the child's `env NAME` printed: the value, or (status 3) that it was unset.
void expect_variable(const platform::Finished& finished, const std::optional<std::string>& seen) {
  // The exit code is what separates an unset variable from an empty one: the child prints an empty
  // line and exits with 0 for a variable that is set but empty.
  if (seen) {
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_EQ(single_line(finished), *seen);
  } else {
    EXPECT_EQ(finished.exit_code, 3);
  }
}

TEST(RunCaptured, OverridesReplaceVariablesAndEverythingElseIsInherited) {
  const ScopedEnv kept("GOLDEN_PLATFORM_KEPT", "kept value");
  const ScopedEnv replaced("GOLDEN_PLATFORM_REPLACED", "old");
  const ScopedEnv absent("GOLDEN_PLATFORM_ABSENT", std::nullopt);
  // Unset in the parent, so a value the child finds can come only from the overrides.
  const ScopedEnv added("GOLDEN_PLATFORM_ADDED", std::nullopt);
  const std::vector<std::pair<std::string, std::string>> overrides = {
      {"GOLDEN_PLATFORM_REPLACED", "new"}, {"GOLDEN_PLATFORM_ADDED", "added value"}};

  struct Case {
    std::string name;
    std::optional<std::string> seen;  // nullopt: the child finds it unset
  };
  // PATH is not touched by the test, so it stands for the ordinary variables a child should
  // inherit alongside the overrides.
  const std::vector<Case> cases = {
      {"GOLDEN_PLATFORM_KEPT", "kept value"},   {"GOLDEN_PLATFORM_REPLACED", "new"},
      {"GOLDEN_PLATFORM_ADDED", "added value"}, {"GOLDEN_PLATFORM_ABSENT", std::nullopt},
      {"PATH", platform::env_var("PATH")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Command command = child({"env", c.name});
    command.env_overrides = overrides;
    expect_variable(platform::run_captured(command), c.seen);
  }
  // The overrides were the child's alone.
  EXPECT_EQ(platform::env_var("GOLDEN_PLATFORM_REPLACED"), "old");
  EXPECT_EQ(platform::env_var("GOLDEN_PLATFORM_ADDED"), std::nullopt);
}

// A run reads its environment once: what changes after that is not what its children inherit,
// and the overrides apply on top of what was read, a later one of the same name winning.
TEST(RunCaptured, AnInheritedEnvironmentIsTheOneReadWhenItWasMade) {
  const ScopedEnv changed("GOLDEN_PLATFORM_CHANGED", "when read");
  const ScopedEnv replaced("GOLDEN_PLATFORM_REPLACED", "when read");
  const ScopedEnv later("GOLDEN_PLATFORM_LATER", std::nullopt);
  const std::shared_ptr<const platform::InheritedEnvironment> inherited =
      platform::inherited_environment();
  // Changed after the snapshot was taken, so the two sources now disagree: a child using the
  // snapshot must see "when read", and one without it "since then".
  const ScopedEnv changed_since("GOLDEN_PLATFORM_CHANGED", "since then");
  const ScopedEnv set_later("GOLDEN_PLATFORM_LATER", "since then");

  struct Case {
    std::string name;
    bool from_snapshot;
    std::optional<std::string> seen;  // nullopt: the child finds it unset
  };
  const std::vector<Case> cases = {
      {"GOLDEN_PLATFORM_CHANGED", true, "when read"},
      {"GOLDEN_PLATFORM_LATER", true, std::nullopt},
      {"GOLDEN_PLATFORM_REPLACED", true, "second"},
      {"GOLDEN_PLATFORM_ADDED", true, "added"},
      {"PATH", true, platform::env_var("PATH")},
      {"GOLDEN_PLATFORM_CHANGED", false, "since then"},
      {"GOLDEN_PLATFORM_LATER", false, "since then"},
      {"GOLDEN_PLATFORM_REPLACED", false, "second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.from_snapshot ? " from the snapshot" : " from the process"));
    platform::Command command = child({"env", c.name});
    // One name is given twice, with another between, to show that the last value wins: the child
    // sees "second", whether or not a snapshot lies beneath.
    command.env_overrides = {{"GOLDEN_PLATFORM_REPLACED", "first"},
                             {"GOLDEN_PLATFORM_ADDED", "added"},
                             {"GOLDEN_PLATFORM_REPLACED", "second"}};
    // Left unset, the child gets the process's environment as it stands at the run.
    if (c.from_snapshot) command.inherited = inherited;
    expect_variable(platform::run_captured(command), c.seen);
  }
}

TEST(RunCaptured, WorkingDirAppliesToTheChildOnly) {
  const platform::TempDir dir = temp_dir();
  const fs::path parent_cwd = fs::current_path();
  const std::vector<std::pair<std::optional<std::string>, fs::path>> cases = {
      {std::nullopt, parent_cwd},
      {dir.path(), dir.path()},
  };
  for (const auto& [working_dir, expected] : cases) {
    SCOPED_TRACE(working_dir.value_or("(unset)"));
    platform::Command command = child({"cwd"});
    command.working_dir = working_dir;
    const platform::Finished finished = platform::run_captured(command);
    EXPECT_EQ(finished.exit_code, 0);
    // Both sides are made canonical because the temporary directory may be reached through a
    // symbolic link, while the child prints the resolved path.
    EXPECT_EQ(fs::canonical(single_line(finished)), fs::canonical(expected));
  }
  EXPECT_EQ(fs::current_path(), parent_cwd);
}

// With a working directory set, a relative program path looked up after the child had changed
// directory would point somewhere else. The run has to find the program from the parent's
// directory and still start it in the requested one.
TEST(RunCaptured, RelativeProgramIsResolvedAgainstTheParentsWorkingDir) {
  const platform::TempDir dir = temp_dir();
  const std::string relative = fs::relative(PLATFORM_TEST_CHILD).string();
  ASSERT_FALSE(fs::path(relative).is_absolute());
  for (const auto& working_dir : {std::optional<std::string>(), std::optional(dir.path())}) {
    SCOPED_TRACE(working_dir.value_or("(unset)"));
    const platform::Finished finished =
        platform::run_captured({relative, {"cwd"}, {}, working_dir});
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_EQ(fs::canonical(single_line(finished)),
              fs::canonical(working_dir.value_or(fs::current_path().string())));
  }
}

// Must give the same bytes as the child's pattern_byte, or the flood tests fail. The letters
// repeat every 23 bytes and 4096 leaves a remainder of 2, so a lost 4096-byte chunk shifts what
// follows by two letters: position 4096 holds 'c' where position 0 holds 'a'.
std::string pattern(char first, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 23);
  return bytes;
}

// The child writes to its two streams in turn, far more than a pipe holds. Reading one stream to
// its end before the other would leave the child blocked on the unread one, and neither side would
// get on.
TEST(RunCaptured, SeveralMebibytesOnBothStreamsArriveWhole) {
  const platform::Finished finished = platform::run_captured(child({"flood", "6"}));
  EXPECT_EQ(finished.exit_code, 0);
  ASSERT_EQ(finished.out.size(), 6u << 20);
  ASSERT_EQ(finished.err.size(), 6u << 20);
  // Compared with == inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
  EXPECT_TRUE(finished.out == pattern('a', 6u << 20));
  EXPECT_TRUE(finished.err == pattern('A', 6u << 20));
}

// No input is given, so the child must count 0 bytes. Were it to share the parent's standard
// input, it could wait there for data that never comes.
TEST(RunCaptured, StandardInputIsAtItsEndAtOnce) {
  const platform::Finished finished = platform::run_captured(child({"stdin"}));
  EXPECT_EQ(finished.exit_code, 0);
  EXPECT_EQ(single_line(finished), "0");
}

// Many times what a pipe holds, each way: written all before reading, the child would stall on
// its full output and never read the rest of its input.
TEST(RunCaptured, InputIsWrittenWhileTheOutputIsRead) {
  platform::Command command = child({"copy-stdin"});
  command.input = pattern('a', 4u << 20);
  const platform::Finished finished = platform::run_captured(command);
  EXPECT_EQ(finished.exit_code, 0);
  ASSERT_EQ(finished.out.size(), command.input.size());
  EXPECT_TRUE(finished.out == command.input);
  // The child prints its count only after reaching the end of its input, so this also shows that
  // the input is closed once the five bytes are written.
  EXPECT_EQ(single_line(platform::run_captured({PLATFORM_TEST_CHILD, {"stdin"}, {}, {}, "12345"})),
            "5");
}

// A child that never reads its input ends as it likes; what it did not read is dropped.
TEST(RunCaptured, InputTheChildDoesNotReadIsDropped) {
  platform::Command command = child({"exit", "3"});
  // Too much for a pipe to hold, so the run is still writing when the child exits and has to take
  // the broken pipe as normal.
  command.input = pattern('a', 4u << 20);
  const platform::Finished finished = platform::run_captured(command);
  EXPECT_EQ(finished.exit_code, 3);
  // A child that exits by itself without reading its input does not count as ended early.
  EXPECT_FALSE(finished.ended_early);
}

TEST(RunCaptured, ReportsTheExitCode) {
  // 255 is the largest code that a POSIX wait status passes on.
  for (const int code : {0, 1, 2, 255}) {
    SCOPED_TRACE(code);
    const platform::Finished finished =
        platform::run_captured(child({"exit", std::to_string(code)}));
    EXPECT_EQ(finished.exit_code, code);
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err, "");
  }
}

#ifndef _WIN32
// -1 lies outside the range 0 to 255 of a normal exit, so it cannot be mistaken for one. The child
// would exit with 5 if it outlived the signal.
TEST(RunCaptured, ChildKilledBySignalHasNoExitCode) {
  EXPECT_EQ(platform::run_captured(child({"raise-term"})).exit_code, -1);
}
#endif

TEST(RunCaptured, StartFailureThrowsTheSystemsDescription) {
  const platform::TempDir dir = temp_dir();
  // `posix_message` is compared only off Windows, where the wording is known; on Windows any
  // description that is not empty will do.
  struct Case {
    std::string what;
    platform::Command command;
    std::string posix_message;
  };
  std::vector<Case> cases = {
      {"missing absolute path",
       {platform::join_path(dir.path(), "missing"), {}, {}, std::nullopt},
       "No such file or directory"},
      {"missing relative path",
       {"golden-platform-no-such-program", {}, {}, std::nullopt},
       "No such file or directory"},
      {"empty program", {"", {}, {}, std::nullopt}, "No such file or directory"},
      {"missing working directory",
       {PLATFORM_TEST_CHILD, {"cwd"}, {}, platform::join_path(dir.path(), "missing")},
       "No such file or directory"},
  };
#ifndef _WIN32
  // Mode 0644 has no execute bit for anyone, so starting the file is refused even when the tests
  // run as root.
  const std::string not_executable = platform::join_path(dir.path(), "not-executable");
  { std::ofstream(not_executable) << "#!/bin/sh\nexit 0\n"; }
  ::chmod(not_executable.c_str(), 0644);
  cases.push_back({"file without execute permission",
                   {not_executable, {}, {}, std::nullopt},
                   "Permission denied"});
  cases.push_back({"directory", {dir.path(), {}, {}, std::nullopt}, "Permission denied"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      platform::run_captured(c.command);
      // Reached only when run_captured returns instead of throwing.
      ADD_FAILURE() << "the child was started";
    } catch (const std::system_error& e) {
#ifdef _WIN32
      EXPECT_NE(e.code().message(), "");
#else
      EXPECT_EQ(e.code().message(), c.posix_message);
#endif
    }
  }
}

// Each run is checked against its own id, such as "2/1" for the second run of the third thread, so
// output that strayed between children shows up. The floods add enough traffic for the runs to
// overlap.
TEST(RunCaptured, ConcurrentRunsKeepTheirOwnStreams) {
  constexpr int threads = 4;
  constexpr int runs = 3;
  // Sized before the threads start and given one slot per thread, so the workers need no lock. The
  // strings are checked after the joins, on the test's own thread.
  std::vector<std::string> failures(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &failures] {
      for (int r = 0; r < runs; ++r) {
        const std::string id = std::to_string(t) + "/" + std::to_string(r);
        const platform::Finished args = platform::run_captured(child({"args", id}));
        if (args.out != id + "\n" && args.out != id + "\r\n") failures[t] += "args " + id + "; ";
        const platform::Finished flood = platform::run_captured(child({"flood", "1"}));
        if (flood.out != pattern('a', 1u << 20) || flood.err != pattern('A', 1u << 20)) {
          failures[t] += "flood " + id + "; ";
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
}

#ifndef _WIN32
// Listing the directory opens a descriptor that is counted too. It adds the same to each count, so
// comparing two counts is still sound.
std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(RunCaptured, LeavesNoDescriptorOrChildBehind) {
  // The first run opens the one descriptor every later run shares (the early end's signal), kept
  // for the life of the process.
  platform::run_captured(child({"flood", "1"}));
  const std::size_t before = open_descriptor_count();
  platform::run_captured(child({"flood", "1"}));
  platform::run_captured(child({"raise-term"}));
  // A start that fails must also give back whatever it opened, so it is run between the two
  // counts.
  EXPECT_THROW(platform::run_captured({"", {}, {}, std::nullopt}), std::system_error);
  EXPECT_EQ(open_descriptor_count(), before);
  errno = 0;
  // With WNOHANG, waitpid returns 0 for a child still running and a process id for one that ended
  // without being waited for. Only when no child remains does it give -1 with ECHILD.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}
#endif

}  // namespace
