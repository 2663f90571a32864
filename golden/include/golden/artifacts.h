#pragma once
// What a failed case leaves behind for the person who has to find out why: the command it ran,
// what came back, the golden files it compared with, a diff, and a copy of its sandbox home.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace golden {

// A golden file a case compared with.
struct GoldenRead {
  std::string file_name;  // "list_empty.stdout"
  std::string shown;      // the path as shown to people
  std::string content;
};

// What the program under test gave back.
struct Received {
  std::int32_t exit_code = 0;
  std::string out;
  std::string err;
};

// What one case saw, gathered while it runs.
struct CaseRecord {
  std::string name;
  std::optional<platform::Command> command{};  // the last command it ran
  std::optional<Received> received{};          // and what it gave back
  std::vector<GoldenRead> goldens{};
};

// <root>/<case name>
std::string case_artifacts_dir(const std::string& root, const std::string& case_name);

// The command as one shell line that reruns it: "cd DIR && NAME=VALUE ... PROGRAM ARGS...".
std::string command_line_text(const platform::Command& command);

// Writes into `dir` (created as needed): command.txt, stdout, stderr, exitcode, golden/<file>
// for each golden compared with, and stdout.diff (expected against received) when one of them
// was the standard output's.
base::Result<void, std::error_code> write_case_artifacts(const std::string& dir,
                                                         const CaseRecord& record);

// Copies the sandbox home to <dir>/home, links as links.
base::Result<void, std::error_code> save_sandbox(const std::string& dir, const std::string& home);

}  // namespace golden
