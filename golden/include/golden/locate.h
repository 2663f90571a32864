#pragma once
// Where the golden files and the program under test are, wherever the suite runs: in the build
// tree, under Bazel (runfiles), or copied elsewhere with what it needs beside it.

#include <functional>
#include <optional>
#include <string>

namespace golden {

// One thing the suite needs on disk, as each kind of run finds it.
struct Place {
  std::string built{};     // the path fixed at build time
  std::string runfiles{};  // below the workspace in Bazel's runfiles tree ("tests/golden/live")
  std::string beside{};    // below the directory of the running executable
};

// What the run tells about where it is.
struct RunSite {
  std::optional<std::string> test_srcdir{};     // TEST_SRCDIR: Bazel's runfiles tree
  std::optional<std::string> test_workspace{};  // TEST_WORKSPACE: the workspace's name there
  std::string executable{};                     // absolute path of the running program; "" unknown
  // The workspace whose files bless writes (BUILD_WORKSPACE_DIRECTORY under `bazel run`, in bless
  // mode only): what it writes is read from there too.
  std::optional<std::string> bless_workspace{};
};

// The first of these that exists: the runfiles path below the bless workspace when there is
// one, the runfiles path when TEST_SRCDIR is set, the built path, the path beside the
// executable. When none exists, the built path, so that messages name the place the build
// expects.
std::string locate(const Place& place, const RunSite& site,
                   const std::function<bool(const std::string&)>& exists);

// The directory part of a path ("" when it has none); both separators count.
std::string parent_dir(const std::string& path);

// The path as shown to people: relative to the first of the roots it lies below, otherwise as it
// is. Roots are directories (the project root, the runfiles workspace).
std::string shown_path(const std::string& path, std::initializer_list<std::string> roots);

// The run site of this process: its settings (settings.h) and platform::executable_path(). Found
// on first use and kept: neither changes during a run.
const RunSite& run_site();

}  // namespace golden
