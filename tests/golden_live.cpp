// The suite: runs `kelda live <subcommand>` once per case inside a throw-away sandbox home and
// judges its exit code, output and files against golden files and the expectations written here.
// A failed check ends its case through harness::fail, reported at the check's call site.

#include <algorithm>
#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "case_positions.h"
#include "golden/bless.h"
#include "golden/case_session.h"
#include "golden/diff.h"
#include "golden/failed_golden.h"
#include "golden/json.h"
#include "golden/json_read.h"
#include "golden/json_render.h"
#include "golden/locate.h"
#include "golden/orphans.h"
#include "golden/quoted_text.h"
#include "golden/sandbox.h"
#include "golden/settings.h"
#include "golden/time_limit.h"
#include "harness/case.h"
#include "harness/check.h"
#include "harness/entry.h"
#include "harness/print.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

using Here = std::source_location;
using Json = golden::Json;
using golden::debug_text;
using golden::quoted_text;

// Fixed when the suite is built: where the golden files live, and which program runs when
// KELDA_BINARY does not name one.
constexpr std::string_view kProjectRoot = GOLDEN_LIVE_PROJECT_ROOT;
constexpr std::string_view kKeldaFallback = GOLDEN_LIVE_KELDA_FALLBACK;

// ---- value rendering for the "  left: " / " right: " lines ------------------------------------

std::string debug_text(std::int64_t value) {
  return std::to_string(value);
}

// ---- check forms ------------------------------------------------------------------------------

using Part = harness::MessagePart;

[[noreturn]] void fail_unequal(std::optional<std::string_view> message, Part left, Part right,
                               Here where, harness::FailureSummary summary = {}) {
  std::string head = "assertion `left == right` failed";
  if (message) {
    head += ": ";
    head += *message;
  }
  head += "\n  left: ";
  // In parts: the sides may show whole program outputs as byte lists, which the harness writes
  // once, into the failure report.
  harness::FailureMessage text;
  text.reserve(4);
  text.push_back({Part::Kind::text, std::move(head)});
  text.push_back(std::move(left));
  text.push_back({Part::Kind::text, "\n right: "});
  text.push_back(std::move(right));
  harness::fail(std::move(text), std::move(summary), where);
}
[[noreturn]] void fail_unequal(std::optional<std::string_view> message, std::string left,
                               std::string right, Here where,
                               harness::FailureSummary summary = {}) {
  fail_unequal(message, Part{Part::Kind::text, std::move(left)},
               Part{Part::Kind::text, std::move(right)}, where, std::move(summary));
}

// A byte sequence for a side of fail_unequal, shown as its byte values (e.g. [104, 105]) when the
// failure is written.
Part byte_list_part(std::string bytes) {
  return {Part::Kind::byte_list, std::move(bytes)};
}

// A failure message made only when its check fails, so that a passing check never copies a
// program's output into a text.
template <class F>
concept MessageMaker =
    std::invocable<F> && std::convertible_to<std::invoke_result_t<F>, std::string>;

// Equality of integers (exit codes, counts); the received value goes left.
void check_eq(std::int64_t received, std::int64_t expected, Here where = Here::current()) {
  if (received != expected) {
    fail_unequal(std::nullopt, debug_text(received), debug_text(expected), where);
  }
}
void check_eq(std::int64_t received, std::int64_t expected, std::string_view message,
              Here where = Here::current()) {
  if (received != expected)
    fail_unequal(message, debug_text(received), debug_text(expected), where);
}
void check_eq(std::int64_t received, std::int64_t expected, MessageMaker auto make_message,
              Here where = Here::current()) {
  if (received != expected) {
    fail_unequal(std::string(make_message()), debug_text(received), debug_text(expected), where);
  }
}

// Text equality: only a JSON string with exactly these bytes equals the expected text.
bool is_text(const Json& value, std::string_view expected) {
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}
void check_text_eq(const Json& received, std::string_view expected, Here where = Here::current()) {
  if (!is_text(received, expected)) {
    fail_unequal(std::nullopt, debug_text(received), quoted_text(expected), where);
  }
}
void check_text_eq(const Json& received, std::string_view expected, std::string_view message,
                   Here where = Here::current()) {
  if (!is_text(received, expected)) {
    fail_unequal(message, debug_text(received), quoted_text(expected), where);
  }
}

// Condition check: the message alone is the failure text.
void check(bool condition, std::string_view message, Here where = Here::current()) {
  if (!condition) harness::fail(std::string(message), where);
}
void check(bool condition, MessageMaker auto make_message, Here where = Here::current()) {
  if (!condition) harness::fail(std::string(make_message()), where);
}

// A fixture step (directory, file, number) went wrong.
[[noreturn]] void fixture_failed(std::string_view description, Here where) {
  harness::fail("fixture step failed: " + std::string(description), where);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// `received` (a captured stream or a file) contains `part`; the failure message is `message`
// followed by the whole of `received` as text.
void check_contains(std::string_view received, std::string_view part, std::string_view message,
                    Here where = Here::current()) {
  check(
      contains(received, part), [&] { return std::string(message) + text::utf8_lossy(received); },
      where);
}

// ---- files ------------------------------------------------------------------------------------

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

void write_file(const std::string& path, std::string_view bytes, Here where = Here::current()) {
  if (auto written = platform::write_file(path, bytes); !written) {
    fixture_failed(written.error().message(), where);
  }
}

// Creates the directory with any missing parents; an existing directory is fine.
void make_dirs(const std::string& path, Here where = Here::current()) {
  if (auto made = platform::make_dirs(path); !made) fixture_failed(made.error().message(), where);
}

// Reads a whole file as UTF-8 text; any failure is a failed fixture step.
std::string read_text_file(const std::string& path, Here where = Here::current()) {
  auto content = platform::read_file(path);
  if (!content) fixture_failed(content.error().message(), where);
  if (!text::is_valid_utf8(*content)) fixture_failed(kNotUtf8, where);
  return std::move(content).value();
}

// Whether anything whose status can be queried stands at the path, links followed: a dangling
// link is no file.
bool path_exists(const std::string& path) {
  return platform::path_exists(path, platform::Links::followed).value_or(false);
}

// ---- the program under test -------------------------------------------------------------------

// KELDA_BINARY when it is set to valid Unicode (empty and relative values included), otherwise
// the stand-in built with the suite. Read afresh on every call.
std::string kelda_binary() {
  return golden::kelda_binary(std::string(kKeldaFallback));
}

using Command = platform::Command;
using CapturedRun = platform::Finished;

// `<kelda> live <args...>` with the program's home and data directory pointed into the sandbox
// home.
Command live_cmd(const std::string& home, std::initializer_list<std::string_view> args) {
  return golden::live_command(kelda_binary(), home,
                              std::vector<std::string>(args.begin(), args.end()));
}

// Runs the prepared command to its end; a child that cannot be started fails the case with
// "<message>: <the system's description>". With GOLDEN_LIVE_TIMEOUT, a run that takes longer is
// ended and fails the case with what it printed so far.
CapturedRun run_live(Command command, std::string_view message, Here where = Here::current()) {
  CapturedRun run;
  try {
    run = platform::run_captured(command, golden::run_deadline(golden::settings()));
  } catch (const std::system_error& error) {
    harness::fail(std::string(message) + ": " + error.code().message(), where);
  }
  golden::note_run(command, run);
  if (run.timed_out) harness::fail(golden::timed_out_message(golden::settings(), run), where);
  return run;
}

std::int32_t exit_code_of(const CapturedRun& run) {
  return run.exit_code;
}
// The captured bytes as they came, for checks that judge bytes.
std::string_view stdout_bytes(const CapturedRun& run) {
  return run.out.view();
}
std::string_view stderr_bytes(const CapturedRun& run) {
  return run.err.view();
}
// The captured bytes as UTF-8 text, invalid sequences replaced by U+FFFD: only where text is
// needed, a failure message or a JSON answer.
std::string stdout_text(const CapturedRun& run) {
  return text::utf8_lossy(run.out.view());
}
std::string stderr_text(const CapturedRun& run) {
  return text::utf8_lossy(run.err.view());
}

// ---- sandbox home -----------------------------------------------------------------------------

// Owns one case's temporary home directory and removes it, with everything in it, when the case
// ends, passed or failed. A sandbox that cannot be removed fails a case that has not failed yet.
class SandboxHome {
 public:
  SandboxHome(platform::TempDir dir, Here where)
      : dir_(std::move(dir)), where_(where), unwinding_(std::uncaught_exceptions()) {}
  SandboxHome(SandboxHome&&) = default;
  SandboxHome(const SandboxHome&) = delete;
  SandboxHome& operator=(const SandboxHome&) = delete;
  SandboxHome& operator=(SandboxHome&&) = delete;
  ~SandboxHome() noexcept(false) {
    const std::string path = dir_.path();
    // A failing case may leave a copy of its home in its artifacts before the home goes.
    if (std::uncaught_exceptions() > unwinding_) golden::save_failing_sandbox(path);
    const auto removed = dir_.remove();
    if (!removed && !path.empty() && std::uncaught_exceptions() == 0) {
      harness::fail("could not remove sandbox " + path + ": " + removed.error().message(), where_);
    }
  }

  const std::string& path() const { return dir_.path(); }
  std::string join(std::string_view rel) const { return dir_.join(rel); }

 private:
  platform::TempDir dir_;
  Here where_;
  int unwinding_;  // exceptions in flight when the sandbox was made
};

SandboxHome sandbox_home(Here where = Here::current()) {
  auto dir = golden::make_sandbox_dir();
  if (!dir) fixture_failed(dir.error(), where);
  SandboxHome home(std::move(dir).value(), where);
  if (auto furnished = golden::furnish_sandbox_home(home.path(), kelda_binary()); !furnished) {
    fixture_failed(furnished.error(), where);
  }
  return home;
}

// Runs `live <args...>` with the sandbox as the program's home.
CapturedRun run_in_home(const SandboxHome& home, std::initializer_list<std::string_view> args,
                        std::string_view message, Here where = Here::current()) {
  return run_live(live_cmd(home.path(), args), message, where);
}

// The same with the sandbox's project directory, <home>/repo, as the working directory.
CapturedRun run_in_repo(const SandboxHome& home, std::initializer_list<std::string_view> args,
                        std::string_view message, Here where = Here::current()) {
  Command command = live_cmd(home.path(), args);
  command.working_dir = home.join("repo");
  return run_live(std::move(command), message, where);
}

// ---- golden files -----------------------------------------------------------------------------

std::string golden_dir() {
  static const std::string found =
      golden::located({.built = platform::join_path(kProjectRoot, "tests/golden/live"),
                       .runfiles = "tests/golden/live",
                       .beside = "tests/golden/live"});
  return found;
}

// A golden file's path as people read it: relative to the project (or runfiles) root.
std::string shown_golden(const std::string& path) {
  const golden::RunSite& site = golden::run_site();
  const std::string workspace =
      site.test_srcdir
          ? platform::join_path(*site.test_srcdir, site.test_workspace.value_or("__main__"))
          : std::string();
  return golden::shown_path(path, {site.bless_workspace.value_or(""), workspace,
                                   std::string(kProjectRoot), golden::parent_dir(site.executable)});
}

// Reads <golden dir>/<file_name>; in bless mode first rewrites it from what the case received.
std::string read_golden(const std::string& file_name, Here where) {
  const std::string path = platform::join_path(golden_dir(), file_name);
  golden::note_read(path);
  if (auto blessed = golden::bless_from_last_run(golden_dir(), file_name, shown_golden(path));
      !blessed) {
    harness::fail("bless: " + blessed.error(), where);
  }
  auto content = platform::read_file(path);
  if (!content) harness::fail("Failed to read " + path + ": " + content.error().message(), where);
  golden::note_golden(file_name, shown_golden(path), *content);
  return std::move(content).value();
}

std::int32_t golden_exitcode(std::string_view name, Here where = Here::current()) {
  const std::string path = platform::join_path(golden_dir(), std::string(name) + ".exitcode");
  const std::string content = read_golden(std::string(name) + ".exitcode", where);
  if (!text::is_valid_utf8(content)) {
    harness::fail("Failed to read " + path + ": " + std::string(kNotUtf8), where);
  }
  auto parsed = text::parse_i32(text::trim_white_space(content));
  if (!parsed) fixture_failed(parsed.error(), where);
  return *parsed;
}

// How to look further and accept the change, as the failed golden's diff ends.
std::string fix_hint() {
  static const std::string command = golden::rerun_command(golden::settings(), kProjectRoot);
  const std::string_view name = golden::running_case();
  return golden::fix_hint({.command = command,
                           .case_name = std::string(name),
                           .kept_in = golden::artifacts_shown(golden::settings(), name)});
}

// A golden comparison failed: with GOLDEN_LIVE_DIFF=1 its diff and the hint go into the case's
// output before the failure report; dashboards get both in the summary either way.
harness::FailureSummary failed_golden(std::string_view shown, std::string_view what,
                                      const std::string& diff) {
  return {golden::comparison_summary(
      golden::settings(), std::string(shown) + " does not match the received " + std::string(what),
      diff, fix_hint())};
}

// The exit code against the golden <name>.exitcode.
void check_exit_golden(const CapturedRun& run, std::string_view name,
                       Here where = Here::current()) {
  const std::int32_t code = exit_code_of(run);
  const std::int32_t expected = golden_exitcode(name, where);
  if (code == expected) return;
  const std::string shown =
      shown_golden(platform::join_path(golden_dir(), std::string(name) + ".exitcode"));
  fail_unequal("exit code mismatch for " + std::string(name), debug_text(code),
               debug_text(expected), where,
               failed_golden(shown, "exit code", golden::exit_code_diff(expected, code, shown)));
}

std::string golden_stdout(std::string_view name, Here where = Here::current()) {
  return read_golden(std::string(name) + ".stdout", where);
}

// Standard output byte for byte against the case's golden file. With GOLDEN_LIVE_DIFF=1 a
// mismatch first prints a line diff naming the file; the failure report stays the same.
void check_stdout_golden(const CapturedRun& run, std::string_view name,
                         Here where = Here::current()) {
  std::string expected = golden_stdout(name, where);
  if (run.out.view() == expected) return;
  const std::string shown =
      shown_golden(platform::join_path(golden_dir(), std::string(name) + ".stdout"));
  const std::string diff = golden::unified_diff(expected, run.out.view(), shown, "received stdout");
  harness::FailureSummary summary = failed_golden(shown, "stdout", diff);
  fail_unequal(std::nullopt, byte_list_part(std::string(stdout_bytes(run))),
               byte_list_part(std::move(expected)), where, std::move(summary));
}

// ---- the pick-spec answer ---------------------------------------------------------------------

Json read_answer_with_output(const CapturedRun& run, Here where = Here::current()) {
  const std::string out = stdout_text(run);
  auto answer = golden::read_json(out);
  if (!answer) harness::fail("invalid JSON: " + answer.error() + " \u2014 stdout: " + out, where);
  return std::move(*answer);
}

Json read_answer_with_context(const CapturedRun& run, std::string_view context,
                              Here where = Here::current()) {
  auto answer = golden::read_json(stdout_text(run));
  if (!answer) harness::fail(std::string(context) + ": " + answer.error(), where);
  return std::move(*answer);
}

// The member's value, or null when the value is no object or has no such member.
const Json& member(const Json& value, std::string_view name) {
  static const Json absent;
  if (!value.is_object()) return absent;
  const auto found = value.find(name);
  return found == value.end() ? absent : *found;
}

bool has_member(const Json& value, std::string_view name) {
  return value.is_object() && value.contains(name);
}

const Json& options_array(const Json& value, Here where = Here::current()) {
  if (!value.is_array()) harness::fail("options array", where);
  return value;
}

const Json& element(const Json& array, std::size_t index, Here where = Here::current()) {
  if (index >= array.size()) {
    harness::fail("index out of bounds: the len is " + std::to_string(array.size()) +
                      " but the index is " + std::to_string(index),
                  where);
  }
  return array[index];
}

const std::string& string_value(const Json& value, Here where = Here::current()) {
  if (!value.is_string()) harness::fail("expected a value, but none was present", where);
  return value.get_ref<const std::string&>();
}

// ---- fixtures of the pick-spec cases ----------------------------------------------------------

constexpr std::string_view kSingleAgentRegistry =
    R"({"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"}],"last_used":"doyle"})";

// UTC in the pattern %Y-%m-%dT%H:%M:%SZ; fractions of a second are dropped.
std::string utc_timestamp(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  const auto second = floor<seconds>(instant);
  const auto day = floor<days>(second);
  const year_month_day date{day};
  const hh_mm_ss time{second - day};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", int{date.year()},
                unsigned{date.month()}, unsigned{date.day()},
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return buffer;
}

std::string three_agent_registry(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const std::string t3h = utc_timestamp(now - hours(3));
  const std::string t1d = utc_timestamp(now - days(1));
  const std::string t5d = utc_timestamp(now - days(5));
  return R"({"version":2,"ids":[{"id":"deployah","last_active":")" + t5d +
         R"("},{"id":"doyle","last_active":")" + t3h + R"("},{"id":"todlando","last_active":")" +
         t1d + R"("}],"last_used":"doyle"})";
}

std::string presence_info(std::uint32_t pid) {
  return R"({"kelda_id":"doyle","started":"2026-05-10T14:00:00Z","mode":"test","pid":)" +
         std::to_string(pid) +
         R"(,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null})";
}

// The project's agent registry, <home>/repo/.claude/LIVE_AGENT_IDS.json.
void write_registry(const SandboxHome& home, std::string_view registry,
                    Here where = Here::current()) {
  make_dirs(home.join("repo/.claude"), where);
  write_file(home.join("repo/.claude/LIVE_AGENT_IDS.json"), registry, where);
}

// ---- cases: listing and usage -----------------------------------------------------------------

void golden_list_empty() {
  const SandboxHome home = sandbox_home();
  const CapturedRun run = run_in_home(home, {"list"}, "failed to run live.sh list");
  check_exit_golden(run, "list_empty");
  check_stdout_golden(run, "list_empty");
  check_contains(stderr_bytes(run), "No online live agents. Pass --all to include offline.",
                 "list_empty stderr should contain the D-10 hint, got: ");
}

void golden_list_psyches_empty() {
  const SandboxHome home = sandbox_home();
  const CapturedRun run = run_in_home(home, {"list-psyches"}, "failed to run live.sh list-psyches");
  check_exit_golden(run, "list_psyches_empty");
  check_contains(stderr_bytes(run), "No psyche agents.",
                 "list_psyches_empty stderr should contain 'No psyche agents.', got: ");
}

void golden_pulse_wait_too_short() {
  const SandboxHome home = sandbox_home();
  const CapturedRun run =
      run_in_home(home, {"pulse-wait", "10"}, "failed to run live.sh pulse-wait 10");
  check_exit_golden(run, "pulse_wait_too_short");
  check_contains(stderr_bytes(run), "Minimum pulse period is 60 seconds",
                 "pulse_wait_too_short stderr should contain minimum period message, got: ");
}

void golden_unknown_cmd() {
  const SandboxHome home = sandbox_home();
  const CapturedRun run = run_in_home(home, {"foobar"}, "failed to run kelda live foobar");
  check_eq(exit_code_of(run), 2,
           "an unknown subcommand must exit 2, the status of an argument-parser error");
  const std::string_view err = stderr_bytes(run);
  check_contains(err, "foobar", "unknown_cmd stderr should mention 'foobar', got: ");
  check(contains(err, "unrecognized subcommand") || contains(err, "Usage"),
        [&] { return "unknown_cmd stderr should contain usage info, got: " + stderr_text(run); });
}

// ---- cases: context and psyche ----------------------------------------------------------------

constexpr std::string_view kTestidContext = ".vyx/psyches/tracked/agents/testid/live_context.md";

void golden_psyche_download_none() {
  const SandboxHome home = sandbox_home();
  const CapturedRun run = run_in_home(home, {"psyche-download", "testid"},
                                      "failed to run live.sh psyche-download testid");
  check_exit_golden(run, "psyche_download_none");
  check_contains(stderr_bytes(run), "NO-CONTEXT:testid",
                 "psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: ");
}

void golden_clear_psyche_none() {
  const SandboxHome home = sandbox_home();
  const CapturedRun run =
      run_in_home(home, {"clear-psyche", "testid"}, "failed to run live.sh clear-psyche testid");
  check_exit_golden(run, "clear_psyche_none");
}

void golden_context_save() {
  const SandboxHome home = sandbox_home();
  const CapturedRun run =
      run_in_home(home, {"context-save", "testid", "inline-summary"}, "context-save failed");
  check_exit_golden(run, "context_save");
  const std::string context_file = home.join(kTestidContext);
  check(path_exists(context_file),
        "context-save should create vyx/psyches/tracked/agents/testid/live_context.md");
  check_contains(read_text_file(context_file), "inline-summary",
                 "context file should contain 'inline-summary', got: ");
}

void golden_psyche_download_exists() {
  const SandboxHome home = sandbox_home();
  make_dirs(home.join(".vyx/psyches/tracked/agents/testid"));
  write_file(home.join(kTestidContext), "test context");
  const CapturedRun run =
      run_in_home(home, {"psyche-download", "testid"}, "psyche-download failed");
  check_exit_golden(run, "psyche_download_exists");
  check_contains(stdout_bytes(run), "test context",
                 "psyche_download_exists stdout should contain 'test context', got: ");
}

// ---- cases: fork guards -----------------------------------------------------------------------

void fork_no_context_exits_1() {
  const SandboxHome home = sandbox_home();
  make_dirs(home.join("repo"));
  const CapturedRun run = run_in_repo(home, {"fork", "ghost-src", "ghost-new"}, "fork");
  check_eq(exit_code_of(run), 1);
  check_contains(stderr_bytes(run), "NO_CONTEXT:ghost-src",
                 "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: ");
}

void fork_invalid_src_id_rejected() {
  const SandboxHome home = sandbox_home();
  make_dirs(home.join("repo"));
  const CapturedRun run = run_in_repo(home, {"fork", "../etc/passwd", "safe-new"}, "fork");
  check_eq(exit_code_of(run), 1);
  check_contains(stderr_bytes(run),
                 "INVALID_SRC:", "fork_invalid_src stderr should contain 'INVALID_SRC:', got: ");
}

// ---- cases: pick-spec -------------------------------------------------------------------------

void pick_spec_zero_agents_emits_prompt_new() {
  const SandboxHome home = sandbox_home();
  make_dirs(home.join("repo"));
  const CapturedRun run = run_in_repo(home, {"pick-spec"}, "pick-spec failed");
  check_eq(exit_code_of(run), 0,
           [&] { return "pick-spec should exit 0; stderr=" + stderr_text(run); });
  const Json answer = read_answer_with_output(run);
  check_text_eq(member(answer, "kind"), "prompt-new");
  const Json& options = options_array(member(answer, "options"));
  check_eq(options.size(), 3, "prompt-new surfaces top-3 starters");
  check_text_eq(member(element(options, 0), "label"), "repo-bug-handler");
}

void pick_spec_one_offline_agent_emits_auto() {
  const SandboxHome home = sandbox_home();
  write_registry(home, kSingleAgentRegistry);
  const CapturedRun run = run_in_repo(home, {"pick-spec"}, "pick-spec failed");
  check_eq(exit_code_of(run), 0);
  const Json answer = read_answer_with_context(run, "valid JSON on auto");
  check_text_eq(member(answer, "kind"), "auto");
  check_text_eq(member(answer, "id"), "doyle");
}

void pick_spec_three_offline_agents_emits_pick_sorted_by_recency() {
  const SandboxHome home = sandbox_home();
  write_registry(home, three_agent_registry(std::chrono::system_clock::now()));
  const CapturedRun run = run_in_repo(home, {"pick-spec"}, "pick-spec failed");
  check_eq(exit_code_of(run), 0);
  const Json answer = read_answer_with_context(run, "valid JSON on pick");
  check_text_eq(member(answer, "kind"), "pick");
  const Json& options = options_array(member(answer, "options"));
  check_eq(options.size(), 3);
  check_text_eq(member(element(options, 0), "label"), "doyle");
  check_text_eq(member(element(options, 1), "label"), "todlando");
  check_text_eq(member(element(options, 2), "label"), "deployah");
  const std::string& description = string_value(member(element(options, 0), "description"));
  check(description.ends_with(" ago"),
        [&] { return "description should end with ' ago': " + description; });
}

void pick_spec_all_online_agents_emits_all_live() {
  const SandboxHome home = sandbox_home();
  write_registry(home, kSingleAgentRegistry);
  const std::string presence = home.join(".vyx/keldery/doyle");
  make_dirs(presence);
  write_file(platform::join_path(presence, "ready"), "");
  write_file(platform::join_path(presence, "info.json"), presence_info(platform::process_id()));
  const CapturedRun run = run_in_repo(home, {"pick-spec"}, "pick-spec failed");
  check_eq(exit_code_of(run), 0,
           [&] { return "pick-spec should exit 0; stderr=" + stderr_text(run); });
  const Json answer = read_answer_with_context(run, "valid JSON on all-live");
  check_text_eq(member(answer, "kind"), "all-live", "every known agent online \u2192 all-live");
  const Json& options = options_array(member(answer, "options"));
  check_eq(options.size(), 1);
  check_text_eq(member(element(options, 0), "label"), "Fork doyle", "D-08 prefix convention");
  const std::string& description = string_value(member(element(options, 0), "description"));
  check(description.starts_with("live ("), [&] { return "description: " + description; });
  check(!has_member(answer, "body_addendum"), "D-06: no body_addendum");
}

void pick_spec_resolve_invalid_id_returns_error() {
  const SandboxHome home = sandbox_home();
  make_dirs(home.join("repo"));
  const CapturedRun run =
      run_in_repo(home, {"pick-spec", "--resolve", "../etc/passwd"}, "pick-spec --resolve failed");
  check_eq(exit_code_of(run), 0);
  const Json answer = read_answer_with_context(run, "valid JSON on resolve");
  check_text_eq(member(answer, "kind"), "resolve");
  check(member(answer, "error").is_string(),
        [&] { return "invalid id should set error field; got " + golden::compact_json(answer); });
}

// ---- the case table ---------------------------------------------------------------------------

#ifdef _WIN32
constexpr std::string_view kSourcePath = "tests\\golden_live.cpp";
#else
constexpr std::string_view kSourcePath = "tests/golden_live.cpp";
#endif

// A case's name as a template argument.
template <std::size_t N>
struct CaseName {
  constexpr CaseName(const char (&name)[N]) { std::copy_n(name, N, text); }
  char text[N];
};

// Each case keeps a record of what it ran and compared with; a failed case leaves its artifacts
// (when GOLDEN_LIVE_ARTIFACTS asks for them) and fails as it would have.
template <void (*Body)(), CaseName Name>
harness::CaseResult run_case() {
  golden::begin_case(Name.text);
  try {
    Body();
  } catch (...) {
    golden::case_failed();
    throw;
  }
  return harness::CaseResult::success();
}

constexpr harness::CaseDescriptor case_row(std::string_view name, case_positions::Position at,
                                           harness::TestFn run) {
  return {.name = name,
          .ignore = false,
          .ignore_message = std::nullopt,
          .source_path = kSourcePath,
          .start_line = at.line,
          .start_col = at.col,
          .end_line = at.line,
          .end_col = at.col + name.size(),
          .expected_failure = {},
          .expect_build_failure = false,
          .build_only = false,
          .kind = harness::CaseKind::integration,
          .run = {.test = run, .bench = nullptr}};
}

// The position of each name comes from the source itself (generated at build time).
#define CASE_ROW(name) case_row(#name, case_positions::name, &run_case<name, #name>)

constexpr std::array kCases{
    CASE_ROW(fork_invalid_src_id_rejected),
    CASE_ROW(fork_no_context_exits_1),
    CASE_ROW(golden_clear_psyche_none),
    CASE_ROW(golden_context_save),
    CASE_ROW(golden_list_empty),
    CASE_ROW(golden_list_psyches_empty),
    CASE_ROW(golden_psyche_download_exists),
    CASE_ROW(golden_psyche_download_none),
    CASE_ROW(golden_pulse_wait_too_short),
    CASE_ROW(golden_unknown_cmd),
    CASE_ROW(pick_spec_all_online_agents_emits_all_live),
    CASE_ROW(pick_spec_one_offline_agent_emits_auto),
    CASE_ROW(pick_spec_resolve_invalid_id_returns_error),
    CASE_ROW(pick_spec_three_offline_agents_emits_pick_sorted_by_recency),
    CASE_ROW(pick_spec_zero_agents_emits_prompt_new),
};

#undef CASE_ROW

}  // namespace

int main(int argc, char** argv) {
  // The suite's settings are read here, before anything uses them; the harness reads its own.
  if (const auto refused = golden::startup_refusal(); !refused) {
    (void)platform::write_stream(platform::Stream::err, "error: " + refused.error() + "\n");
    return 101;
  }
  // With GOLDEN_LIVE_ORPHANS=1 a passing run of every case judges the golden files none read.
  const harness::RunHooks hooks{.after_whole_run = [] {
    return !golden::settings().orphans ||
           golden::report_unread_goldens(golden_dir(), shown_golden(golden_dir()));
  }};
  return harness::test_main_static(argc, argv, kCases, hooks);
}
