#pragma once
// The program under test and the sandbox home it runs in, the same for the compiled cases and
// the case files: where the program is, the home's settings file, and the command that points
// the program's home and data directory into the sandbox.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "golden/locate.h"
#include "platform/platform.h"

namespace golden {

// locate() with this process's run site, which does not change during a run.
std::string located(const Place& place);

// KELDA_BINARY when it is set to valid text (empty and relative values included), otherwise the
// stand-in built with the suite, found from `built_stand_in` (its path in the build tree) in the
// build tree, Bazel's runfiles or beside a relocated executable (looked for once). The setting is
// read afresh on every call.
std::string kelda_binary(const std::string& built_stand_in);

// The environment variables that keep the program inside its sandbox, as live_command sets them:
// its home under both systems' names, then its data directory, `.vyx` in the home. A case may
// not set them.
inline constexpr std::string_view kSandboxEnvNames[] = {"HOME", "USERPROFILE", "VYX_HOME"};

// `<program> live <args...>` with the program's home and data directory pointed into `home`.
platform::Command live_command(std::string program, const std::string& home,
                               std::vector<std::string> args);

// A new, empty sandbox home in TEST_TMPDIR when a test runner provides one, else in the system's
// temporary directory. The failure describes what went wrong.
base::Result<platform::TempDir, std::string> make_sandbox_dir();

// Gives the sandbox home its .claude/settings.json for `program`. The failure is the system's
// description.
base::Result<void, std::string> furnish_sandbox_home(const std::string& home,
                                                     const std::string& program);

}  // namespace golden
