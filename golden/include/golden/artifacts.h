#pragma once
// What a failed case leaves behind for the person who has to find out why: the command it ran,
// what came back, the golden files it compared with, a diff, and a copy of its sandbox home.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  bool ended_early = false;  // ended by the run, not by itself: none of it is the program's own
};

// A diff a case made of what it expected and what it received.
struct DiffMade {
  std::string file_name;  // "stdout.diff"
  std::string text;
};

// What one case saw, gathered while it runs.
struct CaseRecord {
  std::string name;  // "/" separates folders: a case file's name is its path
  std::optional<platform::Command> command{};  // the last command it ran
  std::optional<Received> received{};          // and what it gave back
  std::vector<GoldenRead> goldens{};
  std::vector<DiffMade> diffs{};
};

// <root>/<case name>
std::string case_artifacts_dir(const std::string& root, const std::string& case_name);

// A word as a POSIX shell reads it back: bare when it holds only safe characters, otherwise in
// single quotes.
std::string shell_word(std::string_view word);

// command.txt: a POSIX shell script that runs the command again from wherever it is started.
// With the sandbox `home` saved as home/ beside it, the command runs in rerun-home/, a fresh copy
// of home/ (so that home/ stays as it was): wherever the command named the sandbox (its working
// directory, its environment, its arguments), the copy stands instead. A comment line names the
// program, whose path is made absolute.
std::string rerun_script(const platform::Command& command, const std::optional<std::string>& home);

// Why one artifact was not written: the entry (under <root>/<case name>) and the OS's reason; a
// link in the way is too_many_symbolic_link_levels.
struct ArtifactFailure {
  std::string path;
  std::error_code code;
};

// What writing a case's artifacts came to.
struct ArtifactsWritten {
  // Files left out to stay within the limit (listed in left_out.txt), paths relative to the
  // case's folder.
  std::vector<platform::CopyAllowance::LeftOut> left_out;
  std::vector<ArtifactFailure> failures;  // each artifact that could not be written
};

// Writes the artifacts of the case into <root>/<case name>, made as needed: command.txt (see
// rerun_script), stdout,
// stderr, exitcode, golden/<file> for each golden compared with, stdout.diff (expected against
// received) when one of them was the standard output's, and home/, a copy of the sandbox home
// (links as links), when `home` is given. The root may be a link; nothing below it is followed:
// each level is made relative to the one above, and a name taken by a link is refused. Files go
// in, in that order, while the sum of their sizes stays within `limit`; one that would pass it is
// left out whole and listed in left_out.txt. An artifact that cannot be written does not stop the
// others, unless it is the case's folder itself.
ArtifactsWritten write_artifacts(const std::string& root, const CaseRecord& record,
                                 const std::optional<std::string>& home, std::uint64_t limit);

}  // namespace golden
