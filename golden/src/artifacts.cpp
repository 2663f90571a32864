// The artifacts folder of a failed case.

#include "golden/artifacts.h"

#include "golden/diff.h"

namespace golden {

namespace {

// A word as a POSIX shell reads it back: bare when it holds only safe characters, otherwise in
// single quotes.
std::string shell_word(std::string_view word) {
  // An empty word is not left bare: it comes out as '' so that the shell still counts it as an
  // argument.
  const bool safe = !word.empty() && word.find_first_not_of(
                                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789@%_+=:,./-") == std::string_view::npos;
  if (safe) return std::string(word);
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoted part is closed, an escaped
      // quote added and a new part opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

using Written = base::Result<void, std::error_code>;

Written write_into(const std::string& dir, std::string_view name, std::string_view bytes) {
  return platform::write_file(platform::join_path(dir, name), bytes);
}

}  // namespace

// Clearing a case's folder and filling it both go through here, so that they agree on the path.
std::string case_artifacts_dir(const std::string& root, const std::string& case_name) {
  return platform::join_path(root, case_name);
}

// One line to paste into a shell. Working directory "/tmp/a b", override X=1, program tool and one
// empty argument give: cd '/tmp/a b' && X=1 tool ''
std::string command_line_text(const platform::Command& command) {
  std::string out;
  if (command.working_dir) out += "cd " + shell_word(*command.working_dir) + " && ";
  for (const auto& [name, value] : command.env_overrides) {
    out += name + "=" + shell_word(value) + " ";
  }
  out += shell_word(command.program);
  for (const std::string& arg : command.args) out += " " + shell_word(arg);
  return out + "\n";
}

// Stops at the first failure and returns it; files written before it stay. The command, the
// received output and the goldens are independent, so a case that failed before running anything
// still leaves what it has.
Written write_case_artifacts(const std::string& dir, const CaseRecord& record) {
  if (auto made = platform::make_dirs(dir); !made) return made;
  if (record.command) {
    if (auto w = write_into(dir, "command.txt", command_line_text(*record.command)); !w) return w;
  }
  if (record.received) {
    const Received& finished = *record.received;
    const std::string exit_code = std::to_string(finished.exit_code) + "\n";
    if (auto w = write_into(dir, "stdout", finished.out); !w) return w;
    if (auto w = write_into(dir, "stderr", finished.err); !w) return w;
    if (auto w = write_into(dir, "exitcode", exit_code); !w) return w;
  }
  if (!record.goldens.empty()) {
    const std::string golden_dir = platform::join_path(dir, "golden");
    if (auto made = platform::make_dirs(golden_dir); !made) return made;
    for (const GoldenRead& golden : record.goldens) {
      if (auto w = write_into(golden_dir, golden.file_name, golden.content); !w) return w;
      // Only a standard output golden has a received text to be compared with here, and only after
      // a run.
      if (golden.file_name.ends_with(".stdout") && record.received) {
        const std::string diff =
            unified_diff(golden.content, record.received->out, golden.shown, "received stdout");
        if (diff.empty()) continue;  // the standard output matched
        if (auto w = write_into(dir, "stdout.diff", diff); !w) return w;
      }
    }
  }
  return {};
}

// The copy goes to "home" below the case's folder, so the folder has to exist first.
Written save_sandbox(const std::string& dir, const std::string& home) {
  if (auto made = platform::make_dirs(dir); !made) return made;
  return platform::copy_tree(home, platform::join_path(dir, "home"));
}

}  // namespace golden
