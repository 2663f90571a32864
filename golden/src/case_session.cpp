// The running case's record, and the bless and artifact steps that use it.

#include "golden/case_session.h"

#include <mutex>
#include <set>

#include "golden/bless.h"
#include "text/text.h"
#include "warn.h"

namespace golden {

namespace {

// The record of the case running on this thread. begin_case resets it, the note_ functions fill
// it, and bless_from_last_run and leave_artifacts read it, so all of them must run on the thread
// that began the case. Being thread-local, it needs no lock, and cases on different threads do not
// mix.
thread_local CaseRecord current;
thread_local bool artifacts_written = false;  // the running case has left its artifacts

// The received exit code is what the file already says.
bool holds_exit_code(const std::string& dir, std::string_view file_name, std::int32_t code) {
  const auto content = platform::read_file(platform::join_path(dir, file_name));
  // A file that is missing, unreadable or not a number counts as not holding the code, so bless
  // goes on to write it.
  if (!content || !text::is_valid_utf8(*content)) return false;
  // Compares numbers, not bytes: a file with "3" and no line feed already holds exit code 3 and
  // keeps its form.
  const auto parsed = text::parse_i32(text::trim_white_space(*content));
  return parsed && *parsed == code;
}

// What stands in the way, in a warning.
std::string reason(std::error_code code) {
  if (code == std::errc::too_many_symbolic_link_levels) {
    return "a link stands there, and nothing is written through a link";
  }
  return code.message();
}

// Writes the running case's artifacts once, with a copy of its home when it still exists, and
// warns of each that could not be written and of files left out to stay within the limit.
void leave_artifacts(const std::optional<std::string>& home) {
  // An empty name means no case has begun on this thread, so there is no directory to write to.
  if (!settings().artifacts || current.name.empty() || artifacts_written) return;
  // Set before writing, so the first call decides whether the home is copied, and a failed write
  // is not tried again.
  artifacts_written = true;
  const std::string& root = *settings().artifacts;
  const ArtifactsWritten written = write_artifacts(root, current, home, settings().artifacts_max);
  for (const ArtifactFailure& failure : written.failures) {
    warn("warning: the artifacts of " + current.name + " were not all written: " + failure.path +
         ": " + reason(failure.code));
  }
  if (const std::size_t count = written.left_out.size(); count > 0) {
    warn("warning: " + std::to_string(count) + (count == 1 ? " file" : " files") +
         " left out of the artifacts of " + current.name +
         " to stay within GOLDEN_LIVE_ARTIFACTS_MAX (" + std::to_string(settings().artifacts_max) +
         " bytes), listed in " +
         platform::join_path(case_artifacts_dir(root, current.name), "left_out.txt"));
  }
}

}  // namespace

void begin_case(std::string_view name) {
  // Replaces the whole record; otherwise a bless could take the output of the case before.
  current = CaseRecord{.name = std::string(name)};
  artifacts_written = false;
  // Clears what an earlier run left, so a case that passes now does not keep the artifacts of an
  // old failure.
  if (settings().artifacts) {
    (void)platform::remove_tree(case_artifacts_dir(*settings().artifacts, current.name));
  }
}

std::string_view running_case() {
  return current.name;
}

void note_run(const platform::Command& command, const platform::Finished& finished) {
  if (!settings().bless && !settings().artifacts) return;
  current.command = command;
  // Each run replaces the one before, so after several steps only the last output is kept, while
  // goldens and diffs add up.
  current.received = Received{finished.exit_code, std::string(finished.out.view()),
                              std::string(finished.err.view()), finished.ended_early};
}

void note_golden(std::string_view file_name, std::string_view shown, std::string_view content) {
  if (!settings().artifacts) return;
  current.goldens.push_back({std::string(file_name), std::string(shown), std::string(content)});
}

void note_diff(std::string_view file_name, std::string_view text) {
  if (!settings().artifacts) return;
  current.diffs.push_back({std::string(file_name), std::string(text)});
}

base::Result<void, std::string> bless_from_last_run(const std::string& dir,
                                                    std::string_view file_name,
                                                    std::string_view shown) {
  if (!settings().bless) return {};
  // Comes before the checks below, so leftovers are swept even when there is nothing to bless
  // from.
  sweep_interrupted_blesses(dir, file_name, shown);
  if (!current.received) {
    return base::fail("nothing was run before " + std::string(file_name) + " was read");
  }
  // Output cut short must not become the expected text; the golden stays as it is and the caller
  // gets success, with a notice on stderr.
  if (current.received->ended_early) {
    (void)platform::write_stream(platform::Stream::err, left_alone_line(shown));
    return {};
  }
  std::string bytes;
  if (file_name.ends_with(".stdout")) {
    bytes = current.received->out;
  } else if (file_name.ends_with(".exitcode")) {
    if (holds_exit_code(dir, file_name, current.received->exit_code)) return {};
    bytes = std::to_string(current.received->exit_code) + "\n";
  } else {
    return base::fail("no received value to bless " + std::string(file_name) + " from");
  }
  auto blessed = bless_file(dir, file_name, bytes);
  if (!blessed) return base::fail(std::move(blessed.error().what));
  if (*blessed != BlessChange::unchanged) {
    (void)platform::write_stream(platform::Stream::err, bless_line(*blessed, shown));
  }
  return {};
}

void sweep_interrupted_blesses(const std::string& dir, std::string_view file_name,
                               std::string_view shown) {
  // Shared by all threads, unlike the record. The lock is held through the sweep, so a second
  // caller for the same directory waits until it is done.
  static std::mutex mutex;
  static std::set<std::string> swept;
  const std::lock_guard lock(mutex);
  // Sweeps each directory once per process, told apart by its spelling. It is entered before the
  // sweep, so a failed one is not repeated.
  if (!swept.insert(dir).second) return;
  const auto removed = platform::remove_stale_temp_files(dir);
  if (!removed) {
    warn("bless: could not look for what an interrupted bless left in " + dir + ": " +
         removed.error().message());
    return;
  }
  // The directory as shown to the user: "cases/a/x.stdout" with file name "x.stdout" gives
  // "cases/a/". When nothing is left, the names are joined to dir instead.
  const std::string_view shown_dir =
      shown.ends_with(file_name) ? shown.substr(0, shown.size() - file_name.size()) : "";
  for (const std::string& name : *removed) {
    const std::string shown_name =
        shown_dir.empty() ? platform::join_path(dir, name) : std::string(shown_dir) + name;
    (void)platform::write_stream(platform::Stream::err, swept_line(shown_name));
  }
}

void save_failing_sandbox(const std::string& home) {
  leave_artifacts(home);
}

// Passes no home, so only the record is written; after save_failing_sandbox for the same case it
// does nothing.
void case_failed() {
  leave_artifacts(std::nullopt);
}

}  // namespace golden
