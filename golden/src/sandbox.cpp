// The program under test and its sandbox home.

#include "golden/sandbox.h"

#include <algorithm>
#include <iterator>

#include "golden/settings.h"

namespace golden {

namespace {

// Where sandboxes go: TEST_TMPDIR when a test runner provides one, else (empty) the system's
// temporary directory. Read once; a relative value is made absolute against the working directory,
// which never changes during a run, so the program under test, started elsewhere, gets absolute
// paths.
const base::Result<std::string, std::error_code>& sandbox_parent() {
  static const base::Result<std::string, std::error_code> parent =
      []() -> base::Result<std::string, std::error_code> {
    const std::string value = settings().test_tmpdir.value_or("");
    if (value.empty()) return value;
    return platform::absolute_path(value);
  }();
  return parent;
}

// The stand-in built with the suite, found from `built` (its path in the build tree). Looked for
// once.
const std::string& stand_in(const std::string& built) {
  static const std::string found = [&built] {
    const std::string name = built.substr(parent_dir(built).size() + 1);
    return located({.built = built, .runfiles = "standin/kelda/" + name, .beside = name});
  }();
  return found;
}

// The host agent environment's settings, pointing both entries at the program under test.
std::string settings_text(std::string program) {
  std::replace(program.begin(), program.end(), '\\', '/');
  return R"({"env":{"KELDA":")" + program + R"(","LIVE":")" + program + R"( live"},"hooks":{}})";
}

}  // namespace

std::string located(const Place& place) {
  return locate(place, run_site(), [](const std::string& path) {
    return platform::path_exists(path).value_or(false);
  });
}

std::string kelda_binary(const std::string& built_stand_in) {
  if (auto value = kelda_binary_setting()) return *value;
  return stand_in(built_stand_in);
}

platform::Command live_command(std::string program, const std::string& home,
                               std::vector<std::string> args) {
  platform::Command command;
  command.program = std::move(program);
  command.args = std::move(args);
  command.args.insert(command.args.begin(), "live");
  const std::string values[] = {home, home, platform::join_path(home, ".vyx")};
  static_assert(std::size(values) == std::size(kSandboxEnvNames));
  for (std::size_t k = 0; k < std::size(values); ++k) {
    command.env_overrides.emplace_back(kSandboxEnvNames[k], values[k]);
  }
  // Nothing changes the environment during a run: it is read once, and each command adds only its
  // overrides.
  static const auto inherited = platform::inherited_environment();
  command.inherited = inherited;
  return command;
}

base::Result<platform::TempDir, std::string> make_sandbox_dir() {
  const auto& parent = sandbox_parent();
  if (!parent) return base::fail("TEST_TMPDIR: " + parent.error().message());
  auto dir = platform::TempDir::create("golden_live-", *parent);
  if (!dir) return base::fail(dir.error().message());
  return std::move(dir).value();
}

base::Result<void, std::string> furnish_sandbox_home(const std::string& home,
                                                     const std::string& program) {
  if (auto made = platform::make_dirs(platform::join_path(home, ".claude")); !made) {
    return base::fail(made.error().message());
  }
  if (auto written = platform::write_file(platform::join_path(home, ".claude/settings.json"),
                                          settings_text(program));
      !written) {
    return base::fail(written.error().message());
  }
  return {};
}

}  // namespace golden
