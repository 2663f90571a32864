#pragma once
// Bless mode: golden files rewritten from what the program produced.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace golden {

// Whether bless mode may run here, or why not: CI (the environment variable) set to anything but
// "force" refuses, so a pipeline never rewrites what it is meant to judge.
base::Result<void, std::string> bless_permitted(const std::optional<std::string>& ci);

// Where Bazel runs the suite. Under `bazel test` (the runfiles tree, TEST_SRCDIR, and no
// workspace, BUILD_WORKSPACE_DIRECTORY, which only `bazel run` gives) the golden files are links
// in the runfiles tree and the workspace is out of reach: bless is refused there, with the
// `bazel run` command of the test's target (TEST_TARGET) that blesses the workspace instead.
struct BazelSite {
  std::optional<std::string> test_srcdir{};
  std::optional<std::string> build_workspace{};
  std::optional<std::string> test_target{};
};
base::Result<void, std::string> bless_reaches_the_workspace(const BazelSite& site);

struct Settings;

// Whether the bless mode the settings ask for may run here: bless_permitted, then
// bless_reaches_the_workspace. Success when bless mode is off.
base::Result<void, std::string> bless_allowed(const Settings& settings);

// Why a suite program cannot start, checked first thing in main: this process's settings are
// read (process_settings), then bless_allowed. Bless mode rewrites golden files, which a CI run
// must judge instead, and under `bazel test` only the runfiles tree is within reach.
base::Result<void, std::string> startup_refusal();

enum class BlessChange { unchanged, updated, created };

struct BlessError {
  std::string what;  // a sentence naming the file and the reason
};

// Makes <dir>/<file_name> hold exactly `bytes`. A file that already holds them is left alone
// (same bytes, same modification time); otherwise it is replaced atomically (a temporary file
// beside it, renamed over it). The name must be a plain file name, so nothing outside `dir` is
// ever written, and a link there is refused, never replaced (a runfiles tree is made of them).
base::Result<BlessChange, BlessError> bless_file(const std::string& dir, std::string_view file_name,
                                                 std::string_view bytes);

// The line printed for a changed file: "blessed <shown path> (updated|created)".
std::string bless_line(BlessChange change, std::string_view shown_path);

// The line printed for a golden file left as it is because the program under test did not
// finish by itself: what it left behind is not what it would have printed.
std::string left_alone_line(std::string_view shown_path);

// The line printed for a temporary file that a bless cut short (its process killed while it
// wrote) left beside the golden files, and the next bless removed.
std::string swept_line(std::string_view shown_path);

}  // namespace golden
