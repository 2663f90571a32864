// What the suite promises the program under test, checked from the inside: the environment, the
// working directory, standard input, and every entry and byte of the sandbox home.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <regex>
#include <set>

#include "fake_kelda.h"

namespace fake {

namespace fs = std::filesystem;

namespace {

// check_file compares this with the registry file byte for byte in pick_auto and pick_live, so an
// added space or a closing newline already counts as a problem.
constexpr std::string_view kSingleAgentRegistry =
    R"({"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"}],"last_used":"doyle"})";

// Decides both whether repo/ is expected in the home and whether it must be the working directory.
// A scenario added to the enum falls to the default without a warning and is then expected to run
// in FAKE_KELDA_EXPECT_CWD.
bool uses_project_dir(Scenario scenario) {
  switch (scenario) {
    case Scenario::fork_no_context:
    case Scenario::fork_invalid_src:
    case Scenario::pick_zero:
    case Scenario::pick_auto:
    case Scenario::pick_three:
    case Scenario::pick_live:
    case Scenario::pick_resolve:
      return true;
    default:
      return false;
  }
}

// Each scenario named here must be in uses_project_dir too; otherwise the walk would report repo/
// itself as unexpected. pick_zero and pick_resolve have a repo/ with nothing in it.
bool has_registry(Scenario scenario) {
  return scenario == Scenario::pick_auto || scenario == Scenario::pick_three ||
         scenario == Scenario::pick_live;
}

// Entries of the sandbox home relative to it; directories end in "/", links in "@".
std::set<std::string> expected_entries(Scenario scenario) {
  // Parent directories need entries of their own, because the walk lists directories as well as
  // files.
  std::set<std::string> entries = {".claude/", ".claude/settings.json"};
  if (uses_project_dir(scenario)) entries.insert("repo/");
  if (has_registry(scenario)) {
    entries.insert({"repo/.claude/", "repo/.claude/LIVE_AGENT_IDS.json"});
  }
  if (scenario == Scenario::pick_live) {
    // Outside pick_live and download_exists, .vyx must not exist yet, although VYX_HOME already
    // names it.
    entries.insert({".vyx/", ".vyx/keldery/", ".vyx/keldery/doyle/", ".vyx/keldery/doyle/ready",
                    ".vyx/keldery/doyle/info.json"});
  }
  if (scenario == Scenario::download_exists) {
    entries.insert({".vyx/", ".vyx/psyches/", ".vyx/psyches/tracked/",
                    ".vyx/psyches/tracked/agents/", ".vyx/psyches/tracked/agents/testid/",
                    ".vyx/psyches/tracked/agents/testid/live_context.md"});
  }
  return entries;
}

std::set<std::string> actual_entries(const std::string& home) {
  std::set<std::string> entries;
  std::error_code ec;
  // The iterator does not descend into linked directories. An error ends the walk without
  // throwing, and wanted entries it had not reached then show up as missing.
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::string rel = fs::relative(it->path(), home).generic_string();
    // symlink_status looks at the link and not at its target, so a link to a directory is marked
    // "@" and never "/".
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) rel += "@";
    if (fs::is_directory(status)) rel += "/";
    entries.insert(rel);
  }
  return entries;
}

std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Cuts fields at fixed offsets: in 2026-05-10T14:00:00Z the month starts at 5, the day at 8, the
// hour at 11. std::stoi throws where it finds no digits, so callers match the text against the
// pattern first.
std::optional<std::chrono::sys_seconds> parse_utc(const std::string& text) {
  using namespace std::chrono;
  const year_month_day date{year{std::stoi(text.substr(0, 4))},
                            month{static_cast<unsigned>(std::stoi(text.substr(5, 2)))},
                            day{static_cast<unsigned>(std::stoi(text.substr(8, 2)))}};
  // The pattern accepts any two digits, so a date such as 2026-02-30 gets this far and is turned
  // down here.
  if (!date.ok()) return std::nullopt;
  return sys_days{date} + hours{std::stoi(text.substr(11, 2))} +
         minutes{std::stoi(text.substr(14, 2))} + seconds{std::stoi(text.substr(17, 2))};
}

// The three-agent registry: fixed text around three timestamps that lie 3 hours, 1 day and
// 5 days before the moment the suite wrote them.
void check_three_agent_registry(const std::string& text, std::vector<std::string>& problems) {
  // The raw strings need the delimiter "re" because the pattern itself contains )" after each
  // timestamp group, which would end a plain raw string. Being static, the pattern is compiled
  // once.
  static const std::regex shape(
      R"re(\{"version":2,"ids":\[\{"id":"deployah","last_active":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"\},)re"
      R"re(\{"id":"doyle","last_active":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"\},)re"
      R"re(\{"id":"todlando","last_active":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"\}\],"last_used":"doyle"\})re");
  std::smatch match;
  if (!std::regex_match(text, match, shape)) {
    problems.push_back("three-agent registry has the wrong shape: " + text);
    return;
  }
  // The groups follow the registry's order, not age: deployah is 5 days old, doyle 3 hours,
  // todlando 1 day.
  const auto t5d = parse_utc(match[1]);
  const auto t3h = parse_utc(match[2]);
  const auto t1d = parse_utc(match[3]);
  if (!t5d || !t3h || !t1d) {
    problems.push_back("three-agent registry holds an impossible date: " + text);
    return;
  }
  using namespace std::chrono;
  // 24 - 3 = 21 hours, and 120 - 3 = 117 = 4 * 24 + 21 hours. The match must be exact to the
  // second, so all three times have to be derived from one reading of the clock.
  if (*t3h - *t1d != hours(21) || *t3h - *t5d != hours(4 * 24 + 21)) {
    problems.push_back("three-agent timestamps are not 3h/1d/5d apart: " + text);
  }
  const auto expected_t3h = floor<seconds>(system_clock::now()) - hours(3);
  // The difference is taken without its sign, so a time too far ahead fails like one too far back.
  // For a registry written at 12:00 and checked at 12:04, 09:04 is expected against 09:00: a drift
  // of 4 minutes, within the limit of 10.
  const auto drift = expected_t3h > *t3h ? expected_t3h - *t3h : *t3h - expected_t3h;
  if (drift > minutes(10)) problems.push_back("three-agent timestamps are not recent: " + text);
}

void check_file(const std::string& path, std::string_view expected,
                std::vector<std::string>& problems) {
  const auto content = read_file(path);
  if (!content) {
    problems.push_back("cannot read " + path);
  } else if (*content != expected) {
    problems.push_back(path + " holds [" + *content + "], expected [" + std::string(expected) +
                       "]");
  }
}

}  // namespace

// Gathers problems instead of stopping at the first, so one run reports them all; main prints them
// and ends with kContractBroken before any reply is built. It must run before the reply's files
// are written, since those would count as unexpected entries.
std::vector<std::string> contract_problems(Scenario scenario, const Invocation& invocation) {
  std::vector<std::string> problems;
  const auto expect = [&problems](bool ok, std::string what) {
    if (!ok) problems.push_back(std::move(what));
  };
  const std::string& home = invocation.home;
  // The one early return: the checks below build their paths from home.
  if (home.empty() || !fs::is_directory(home)) return {"HOME is not a directory: [" + home + "]"};

  // Environment: the sandbox overrides on top of everything the test process had.
  expect(env_or_empty("USERPROFILE") == home,
         "USERPROFILE is [" + env_or_empty("USERPROFILE") + "], HOME is [" + home + "]");
  // Compared as text, so another spelling of the same directory fails, unlike the directory checks
  // below.
  expect(invocation.vyx_home == join(home, ".vyx"), "VYX_HOME is [" + invocation.vyx_home + "]");
  expect(env_or_empty("FAKE_KELDA_INHERITED") == "inherited value",
         "the inherited variable FAKE_KELDA_INHERITED did not arrive");
  const std::string program = env_or_empty("KELDA_BINARY");
  expect(!program.empty(), "KELDA_BINARY did not arrive");
  // With an error code, fs::equivalent returns false for a path that does not exist instead of
  // throwing, so that case becomes a listed problem.
  std::error_code ec;
  const std::string temp_dir = env_or_empty("FAKE_KELDA_TEMP_DIR");
  expect(fs::path(home).is_absolute() && !temp_dir.empty() &&
             fs::equivalent(fs::path(home).parent_path(), temp_dir, ec),
         "HOME is not a directory directly in the temporary directory [" + temp_dir + "]: " + home);

  // Working directory: the project directory for fork and pick-spec, else the test process's.
  const std::string expected_cwd =
      uses_project_dir(scenario) ? join(home, "repo") : env_or_empty("FAKE_KELDA_EXPECT_CWD");
  expect(!expected_cwd.empty() && fs::equivalent(invocation.cwd, expected_cwd, ec),
         "working directory is [" + invocation.cwd + "], expected [" + expected_cwd + "]");

  // Standard input: closed, nothing in it.
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  // The read above goes on to the end of input, so an input left open would hold the fake up here.
  expect(input.empty(), "standard input was not empty");

  // The sandbox home holds exactly what the case prepared.
  const std::set<std::string> wanted = expected_entries(scenario);
  const std::set<std::string> found = actual_entries(home);
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  // Both ranges must be sorted, which std::set ensures. A file standing where a directory belongs
  // appears in both lists: "repo/" missing and "repo" unexpected.
  std::set_difference(wanted.begin(), wanted.end(), found.begin(), found.end(),
                      std::back_inserter(missing));
  std::set_difference(found.begin(), found.end(), wanted.begin(), wanted.end(),
                      std::back_inserter(extra));
  expect(missing.empty(), "missing in the sandbox home: " + listed(missing));
  expect(extra.empty(), "unexpected in the sandbox home: " + listed(extra));

  // The settings file holds the program's path with forward slashes: C:\bin\kelda.exe is expected
  // as C:/bin/kelda.exe, which needs no escaping in JSON.
  std::string p = program;
  std::replace(p.begin(), p.end(), '\\', '/');
  check_file(join(home, ".claude/settings.json"),
             R"({"env":{"KELDA":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})", problems);
  const std::string registry = join(home, "repo/.claude/LIVE_AGENT_IDS.json");
  if (scenario == Scenario::pick_auto || scenario == Scenario::pick_live) {
    check_file(registry, kSingleAgentRegistry, problems);
  }
  if (scenario == Scenario::pick_three) {
    // An unreadable registry becomes empty text, which is then reported as having the wrong shape.
    check_three_agent_registry(read_file(registry).value_or(""), problems);
  }
  if (scenario == Scenario::pick_live) {
    check_file(join(home, ".vyx/keldery/doyle/ready"), "", problems);
    // The pid must be that of the fake's direct parent, so a shell between the suite and the
    // program would break this check.
    check_file(
        join(home, ".vyx/keldery/doyle/info.json"),
        R"({"kelda_id":"doyle","started":"2026-05-10T14:00:00Z","mode":"test","pid":)" +
            std::to_string(parent_pid()) +
            R"(,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null})",
        problems);
  }
  if (scenario == Scenario::download_exists) {
    check_file(join(home, ".vyx/psyches/tracked/agents/testid/live_context.md"), "test context",
               problems);
  }
  return problems;
}

}  // namespace fake
