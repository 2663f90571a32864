// One case file from its text to its verdict: read, fixtures, steps, checks, and bless.

#include "golden/case_run.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "case_fixtures.h"
#include "golden/bless.h"
#include "golden/case_match.h"
#include "golden/case_read.h"
#include "golden/case_redact.h"
#include "golden/case_rewrite.h"
#include "golden/case_session.h"
#include "golden/failed_golden.h"
#include "golden/sandbox.h"
#include "golden/settings.h"
#include "golden/time_limit.h"
#include "platform/platform.h"
#include "text/text.h"

namespace golden {

namespace {

// What one run of the case learns, and how it says what failed.
class CaseRun {
 public:
  CaseRun(const CaseFileEntry& entry, const CaseRunSetup& setup)
      : entry_(entry), program_(setup.program), rerun_(setup.rerun) {}

  base::Result<void, CaseFailure> run() {
    auto text = platform::read_file(entry_.path);
    if (!text) return failure(0, "cannot be read: " + text.error().message());
    note_golden(file_name(), entry_.shown, *text);
    auto file = read_case_file(*text);
    if (!file) return failure(file.error().line, file.error().what);
    auto dir = make_sandbox_dir();
    if (!dir) return failure(0, "cannot make a sandbox home: " + dir.error());
    platform::TempDir home = std::move(dir).value();
    base::Result<void, CaseFailure> ran = in_home(home.path(), *text, *file);
    // A failed case leaves its artifacts, the home among them, before the home goes.
    if (!ran) save_failing_sandbox(home.path());
    const std::string path = home.path();
    if (auto removed = home.remove(); !removed && ran) {
      return failure(
          0, "could not remove the sandbox home " + path + ": " + removed.error().message());
    }
    return ran;
  }

 private:
  std::string placed(std::size_t line, std::string_view what) const {
    std::string message = entry_.shown;
    if (line > 0) message += ":" + std::to_string(line);
    message += ": ";
    message += what;
    return message;
  }

  // A failure before the sandbox home is made leaves the artifacts there are.
  base::Result<void, CaseFailure> failure(std::size_t line, const std::string& what) {
    case_failed();
    return base::fail(CaseFailure{line, placed(line, what)});
  }

  base::Failure<CaseFailure> failed_in_home(std::size_t line, const std::string& what) const {
    return base::fail(CaseFailure{line, placed(line, what)});
  }

  std::string file_name() const { return entry_.path.substr(entry_.dir.size() + 1); }

  base::Result<void, CaseFailure> in_home(const std::string& home, const std::string& text,
                                          const CaseFile& file) {
    if (auto furnished = furnish_sandbox_home(home, program_); !furnished) {
      return failed_in_home(0, "cannot furnish the sandbox home: " + furnished.error());
    }
    if (auto fixtures = place_fixtures(file.fixtures, home, entry_.dir); !fixtures) {
      return failed_in_home(fixtures.error().line, fixtures.error().what);
    }
    // The program as the child sees it (absolute), and as given, which the settings file holds;
    // a bare name is left alone, or every mention of the program's name would be replaced.
    const std::string absolute = platform::absolute_path(program_).value_or(program_);
    redactions_ = path_redactions(home, absolute);
    if (program_ != absolute && program_.find_first_of("/\\") != std::string::npos) {
      for (Redaction& as_given : path_redactions({}, program_)) {
        redactions_.push_back(std::move(as_given));
      }
    }
    const bool bless = settings().bless;
    std::vector<StepReceived> received;
    std::vector<Failed> failing;  // in bless mode: what bless does not rewrite
    bool ended_early = false;
    for (const CaseStep& step : file.steps) {
      auto finished = run_step(home, step);
      if (!finished) return failed_in_home(step.line, finished.error());
      ended_early = ended_early || finished->ended_early;
      std::vector<FileRead> files = files_after(home, step);
      std::vector<Failed> failed = judge(home, step, *finished, files, bless);
      // Only bless keeps what came: the checks judge the captured bytes where they are.
      if (bless) received.push_back(received_by(*finished, std::move(files)));
      if (failed.empty()) continue;
      if (!bless) return step_failed(std::move(failed));
      failing.insert(failing.end(), std::make_move_iterator(failed.begin()),
                     std::make_move_iterator(failed.end()));
    }
    if (!bless) return {};
    return blessed(text, file, received, ended_early, std::move(failing));
  }

  base::Result<platform::Finished, std::string> run_step(const std::string& home,
                                                         const CaseStep& step) {
    platform::Command command = live_command(program_, home, step.args);
    if (step.working_dir) command.working_dir = platform::join_path(home, *step.working_dir);
    for (const EnvEntry& entry : step.env)
      command.env_overrides.emplace_back(entry.name, entry.value);
    command.input = step.stdin_text.value_or("");
    try {
      platform::Finished finished = platform::run_captured(command, run_deadline(settings()));
      note_run(command, finished);
      if (finished.timed_out) return base::fail(timed_out_message(settings(), finished));
      return finished;
    } catch (const std::system_error& error) {
      return base::fail("cannot run " + command.program + ": " + error.code().message());
    }
  }

  // The file of a contents block after the step, or why it could not be read.
  using FileRead = base::Result<std::string, std::error_code>;

  static std::vector<FileRead> files_after(const std::string& home, const CaseStep& step) {
    std::vector<FileRead> files;
    for (const ExpectedFile& file : step.files) {
      files.push_back(platform::read_file(platform::join_path(home, file.path)));
    }
    return files;
  }

  // What a step received, as bless rewrites from it: nullopt for a file there was none to read.
  static StepReceived received_by(const platform::Finished& finished, std::vector<FileRead> files) {
    StepReceived received{
        finished.exit_code, std::string(finished.out.view()), std::string(finished.err.view()), {}};
    for (FileRead& file : files) {
      received.files.push_back(file ? std::optional(std::move(file).value()) : std::nullopt);
    }
    return received;
  }

  // A text that did not match its block: what the diff of it is made from, should it be shown.
  struct TextFailed {
    const ExpectedText* expected = nullptr;
    std::string what;  // the stream or file ("stdout")
    TextMismatch mismatch;
  };

  // A check that failed: the line it is about, what went wrong, and for a text its mismatch.
  struct Failed {
    std::size_t line = 0;
    std::string what;
    std::optional<TextFailed> text{};
    const PathEntry* path = nullptr;  // the entry of an exists or absent list it is about
  };

  // Every check of the step that fails. In bless mode only those that bless does not rewrite
  // count: the paths that must or must not exist.
  std::vector<Failed> judge(const std::string& home, const CaseStep& step,
                            const platform::Finished& finished, const std::vector<FileRead>& files,
                            bool bless) const {
    std::vector<Failed> failed;
    if (!bless) {
      if (step.exit && finished.exit_code != step.exit->code) {
        failed.push_back({step.exit->line, "exit code is " + std::to_string(finished.exit_code) +
                                               ", expected " + std::to_string(step.exit->code)});
      }
      if (step.out) judge_text(*step.out, finished.out.view(), "stdout", failed);
      if (step.err) judge_text(*step.err, finished.err.view(), "stderr", failed);
      for (std::size_t k = 0; k < step.files.size(); ++k) {
        judge_file(step.files[k], files[k], failed);
      }
    }
    for (const PathEntry& path : step.exists) {
      const std::string at = platform::join_path(home, path.path);
      if (!platform::path_exists(at, platform::Links::followed).value_or(false)) {
        failed.push_back({path.line, path.path + " does not exist after the step", {}, &path});
      }
    }
    for (const PathEntry& path : step.absent) {
      const std::string at = platform::join_path(home, path.path);
      if (platform::path_exists(at).value_or(true)) {
        failed.push_back({path.line, path.path + " exists after the step", {}, &path});
      }
    }
    return failed;
  }

  void judge_text(const ExpectedText& expected, std::string_view received, std::string_view what,
                  std::vector<Failed>& failed) const {
    auto mismatch = match_text(expected, received, redactions_);
    if (!mismatch) return;
    failed.push_back({expected.place.line, std::string(what) + " " + mismatch->reason,
                      TextFailed{&expected, std::string(what), std::move(*mismatch)}});
  }

  void judge_file(const ExpectedFile& file, const FileRead& content,
                  std::vector<Failed>& failed) const {
    const std::size_t line = file.content.place.line;
    const std::string what = "file " + file.path;
    if (!content) {
      if (content.error() != std::errc::no_such_file_or_directory) {
        failed.push_back({line, what + " cannot be read: " + content.error().message()});
      } else {
        failed.push_back({line, what + " is not there after the step"});
      }
      return;
    }
    // A contents block is text, as the compiled cases read files.
    if (!text::is_valid_utf8(*content)) {
      failed.push_back({line, what + " is not UTF-8 text"});
      return;
    }
    judge_text(file.content, *content, what, failed);
  }

  // The failure of the step: its first failed check in the order of the file. The diff of a
  // text, made for that check only, is kept for the artifacts and, with the hint that ends it,
  // shown when asked for and given to dashboards.
  base::Failure<CaseFailure> step_failed(std::vector<Failed> failed) const {
    const auto first =
        std::min_element(failed.begin(), failed.end(),
                         [](const Failed& a, const Failed& b) { return a.line < b.line; });
    CaseFailure failure{first->line, placed(first->line, first->what)};
    const std::optional<TextFailed>& text = first->text;
    const std::string diff =
        text ? mismatch_diff(entry_.shown, text->what, *text->expected, text->mismatch) : "";
    if (!diff.empty()) {
      const std::string_view what = first->what;
      note_diff(std::string(what.substr(0, what.find(' '))) + ".diff", diff);
      const std::string hint = fix_hint({.command = rerun_,
                                         .case_name = entry_.name,
                                         .kept_in = artifacts_shown(settings(), entry_.name)});
      failure.summary = comparison_summary(settings(), failure.message, diff, hint);
    }
    return base::fail(std::move(failure));
  }

  // Rewrites the file from what the steps received, unless the run ended a step early, and
  // fails with everything that still does not hold, at its line in the file as it is now.
  base::Result<void, CaseFailure> blessed(const std::string& text, const CaseFile& file,
                                          std::span<const StepReceived> received, bool ended_early,
                                          std::vector<Failed> failing) {
    if (ended_early) {
      (void)platform::write_stream(platform::Stream::err, left_alone_line(entry_.shown));
      return failed_in_home(0, "not blessed: the program under test was ended before it finished");
    }
    sweep_interrupted_blesses(entry_.dir, file_name(), entry_.shown);
    const CaseRewrite rewrite = rewrite_case_file(text, file, received, redactions_);
    if (rewrite.text != text) {
      auto written = bless_file(entry_.dir, file_name(), rewrite.text);
      if (!written) return failed_in_home(0, "bless: " + written.error().what);
      (void)platform::write_stream(platform::Stream::err, bless_line(*written, entry_.shown));
      // The rewrite reads back as the same steps, so each path keeps its place among them.
      for (Failed& check : failing) check.line = line_now(file, rewrite.file, check.path);
    }
    for (const Unrecorded& left : rewrite.unrecorded) {
      failing.push_back({left.line, "not blessed: " + left.why});
    }
    if (failing.empty()) return {};
    std::stable_sort(failing.begin(), failing.end(),
                     [](const Failed& a, const Failed& b) { return a.line < b.line; });
    std::string message;
    for (const Failed& check : failing) {
      message += (message.empty() ? "" : "\n") + placed(check.line, check.what);
    }
    return base::fail(CaseFailure{failing.front().line, std::move(message)});
  }

  // The line of an exists or absent entry of `before` in the rewritten file `now`.
  static std::size_t line_now(const CaseFile& before, const CaseFile& now, const PathEntry* entry) {
    for (std::size_t s = 0; s < before.steps.size() && s < now.steps.size(); ++s) {
      for (const auto list : {&CaseStep::exists, &CaseStep::absent}) {
        const std::vector<PathEntry>& old_list = before.steps[s].*list;
        const std::vector<PathEntry>& new_list = now.steps[s].*list;
        for (std::size_t k = 0; k < old_list.size() && k < new_list.size(); ++k) {
          if (&old_list[k] == entry) return new_list[k].line;
        }
      }
    }
    return entry ? entry->line : 0;
  }

  const CaseFileEntry& entry_;
  std::string program_;
  std::string rerun_;
  std::vector<Redaction> redactions_;
};

}  // namespace

base::Result<void, CaseFailure> run_case_file(const CaseFileEntry& entry,
                                              const CaseRunSetup& setup) {
  begin_case(entry.name);
  return CaseRun(entry, setup).run();
}

}  // namespace golden
