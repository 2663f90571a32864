// The artifacts folder of a failed case.

#include "golden/artifacts.h"

#include <algorithm>

#include "golden/diff.h"

namespace golden {

// A word made only of the listed characters comes back bare; anything else, the empty word
// included, goes into single quotes, so an empty argument still reaches the program as `''`
// instead of vanishing from the line.
std::string shell_word(std::string_view word) {
  const bool safe = !word.empty() && word.find_first_not_of(
                                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789@%_+=:,./-") == std::string_view::npos;
  if (safe) return std::string(word);
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
      // written and the quoting opened again: `it's` becomes `'it'\''s'`.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

namespace {

// The word with a leading `home` (the whole word, or a path below it) read from the shell
// variable $home instead; any other word as it is.
std::string word_below_home(std::string_view word, std::string_view home) {
  // Every word starts with an empty prefix, so a missing home has to be ruled out first.
  if (home.empty() || !word.starts_with(home)) return shell_word(word);
  const std::string_view rest = word.substr(home.size());
  if (rest.empty()) return "\"$home\"";
  // A shared prefix is not enough: with the home `/tmp/h`, the word `/tmp/h2` leaves `2`, which
  // starts with no separator, and stays as it is.
  if (rest.front() != '/' && rest.front() != '\\') return shell_word(word);
  // The shell joins the two quoted parts into one word: `/tmp/h/a b` becomes `"$home"'/a b'`. The
  // variable needs double quotes, since single ones would keep it from expanding.
  return "\"$home\"" + shell_word(rest);
}

// The artifacts being written for one case, and what came of it.
struct Output {
  std::string shown;  // <root>/<case name>
  // One budget for the whole case: put() draws on it and the copy of the home gets what is left.
  platform::CopyAllowance allowance;
  ArtifactsWritten written{};

  void failed(std::string_view rel, std::error_code code) {
    written.failures.push_back({platform::join_path(shown, rel), code});
  }

  // Writes the file `name` of `dir`, `rel` in the case's folder, if it fits the allowance.
  void put(const platform::OpenDirectory& dir, std::string_view rel, std::string_view name,
           std::string_view bytes) {
    // A file that does not fit is left out whole, never cut, and costs nothing, so a smaller one
    // after it may still be written.
    if (bytes.size() > allowance.bytes_left) {
      allowance.left_out.push_back({std::string(rel), bytes.size()});
      return;
    }
    // Charged before the write, so a file that fails to be written still uses up its share.
    allowance.bytes_left -= bytes.size();
    if (auto w = dir.write_new_file(name, bytes); !w) failed(rel, w.error());
  }
};

std::string left_out_text(const std::vector<platform::CopyAllowance::LeftOut>& left_out,
                          std::uint64_t limit) {
  std::string text =
      "Left out to stay within GOLDEN_LIVE_ARTIFACTS_MAX (" + std::to_string(limit) + " bytes):\n";
  for (const auto& file : left_out) {
    text += file.path + ": " + std::to_string(file.size) + " bytes\n";
  }
  return text;
}

}  // namespace

std::string case_artifacts_dir(const std::string& root, const std::string& case_name) {
  return platform::join_path(root, case_name);
}

// The command line is built first, then the script around it, which sets `here` and `home` before
// that line uses them. Without a home no word is rewritten and the script makes no `rerun-home`.
std::string rerun_script(const platform::Command& command, const std::optional<std::string>& home) {
  // A relative program is taken from the working directory of the run, as the run took it.
  const bool relative = !command.program.empty() && command.program[0] != '/' &&
                        command.program[0] != '\\' &&
                        (command.program.size() < 2 || command.program[1] != ':');
  const std::string program =
      relative ? platform::absolute_path(command.program).value_or(command.program)
               : command.program;
  const std::string_view sandbox = home ? std::string_view(*home) : std::string_view();
  std::string line = command.working_dir
                         ? "cd " + word_below_home(*command.working_dir, sandbox) + " && "
                         : std::string("cd \"$here\" && ");
  for (const auto& [name, value] : command.env_overrides) {
    // The name stays unquoted, because the shell takes a word with a quoted name for a command and
    // not for an assignment.
    line += name + "=" + word_below_home(value, sandbox) + " ";
  }
  line += shell_word(program);
  // Only a home at the start of an argument is replaced; `--dir=/tmp/h` keeps the path of the
  // original run.
  for (const std::string& arg : command.args) line += " " + word_below_home(arg, sandbox);

  std::string script = "# Runs the case's last command again: " + shell_word(program);
  for (const std::string& arg : command.args) script += " " + shell_word(arg);
  script += "\n";
  if (home) {
    script +=
        "# Its home is rerun-home/ beside this file, made anew from home/ each time, so that "
        "home/\n"
        "# stays as it was.\n";
  }
  // `here` is made absolute by `pwd`, so it still holds after the `cd` of the command line. `set
  // -e` ends the script when preparing the home fails, before the command runs.
  script +=
      "# Run it from anywhere: sh <this folder>/command.txt\n"
      "set -e\n"
      "here=$(cd \"$(dirname \"$0\")\" && pwd)\n";
  if (home) {
    script +=
        "home=\"$here/rerun-home\"\n"
        "rm -rf \"$home\"\n"
        "cp -RP \"$here/home\" \"$home\"\n";
  }
  return script + line + "\n";
}

// The order of the writes is the order of claims on the limit: command, received output, goldens
// and diffs come before the home, which may be large. Only a folder that cannot be made ends the
// work early; a single failed file is noted and the rest go on.
ArtifactsWritten write_artifacts(const std::string& root, const CaseRecord& record,
                                 const std::optional<std::string>& home, std::uint64_t limit) {
  Output out{.shown = case_artifacts_dir(root, record.name), .allowance = {.bytes_left = limit}};
  auto root_dir = platform::OpenDirectory::make(root);
  if (!root_dir) {
    out.written.failures.push_back({root, root_dir.error()});
    return std::move(out.written);
  }
  // A name with folders is made one level at a time, each relative to the one above.
  auto dir = std::move(root_dir);
  // For the name `a/b` the first pass makes `a` and moves start to 2; the second finds no slash,
  // makes `b` and stops. A level that fails leaves dir without a value, which ends the loop too.
  for (std::size_t start = 0; dir;) {
    const std::size_t slash = std::min(record.name.find('/', start), record.name.size());
    dir = dir->make_dir(std::string_view(record.name).substr(start, slash - start));
    if (slash == record.name.size()) break;
    start = slash + 1;
  }
  if (!dir) {
    out.written.failures.push_back({out.shown, dir.error()});
    return std::move(out.written);
  }
  if (record.command) {
    out.put(*dir, "command.txt", "command.txt", rerun_script(*record.command, home));
  }
  if (record.received) {
    const Received& finished = *record.received;
    out.put(*dir, "stdout", "stdout", finished.out);
    out.put(*dir, "stderr", "stderr", finished.err);
    out.put(*dir, "exitcode", "exitcode", std::to_string(finished.exit_code) + "\n");
  }
  if (!record.goldens.empty()) {
    const auto golden_dir = dir->make_dir("golden");
    // Without this folder the golden copies are skipped, but the loop still runs for the stdout
    // diff, which goes into the case's own folder.
    if (!golden_dir) out.failed("golden", golden_dir.error());
    for (const GoldenRead& golden : record.goldens) {
      if (golden_dir)
        out.put(*golden_dir, "golden/" + golden.file_name, golden.file_name, golden.content);
      if (golden.file_name.ends_with(".stdout") && record.received) {
        const std::string diff =
            unified_diff(golden.content, record.received->out, golden.shown, "received stdout");
        if (!diff.empty()) out.put(*dir, "stdout.diff", "stdout.diff", diff);  // empty: it matched
      }
    }
  }
  for (const DiffMade& diff : record.diffs)
    out.put(*dir, diff.file_name, diff.file_name, diff.text);
  if (home) {
    if (auto copied = dir->copy_tree("home", *home, out.allowance); !copied) {
      out.failed(copied.error().path, copied.error().code);
    }
  }
  // Taken only after the home was copied, so that files left out at any step are in the list.
  out.written.left_out = std::move(out.allowance.left_out);
  if (!out.written.left_out.empty()) {
    const std::string note = left_out_text(out.written.left_out, limit);
    // Written directly and not through put(), so the note appears even when the allowance is used
    // up.
    if (auto w = dir->write_new_file("left_out.txt", note); !w)
      out.failed("left_out.txt", w.error());
  }
  return std::move(out.written);
}

}  // namespace golden
