// The correct answer to each of the suite's calls; exit codes and the listing come from the
// golden files, so the fake agrees with them whatever they hold.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "fake_kelda.h"

namespace fake {

namespace {

using Json = nlohmann::ordered_json;

// The value is written compactly on one line and closed by a newline. Because Json is the ordered
// variant, members come out in the order they were added, so "kind" leads in the answers built
// here.
std::string answer(const Json& value) {
  return value.dump() + "\n";
}

// The project name is the last component of the working directory, so a cwd ending in "repo" gives
// "repo-bug-handler", "repo-reviewer" and "repo-doc-writer". Their order matters: the fault table
// expects "repo-bug-handler" as the first label.
Json starters(const Invocation& invocation) {
  const std::string project = std::filesystem::path(invocation.cwd).filename().string();
  Json options = Json::array();
  for (const char* role : {"bug-handler", "reviewer", "doc-writer"}) {
    options.push_back({{"label", project + "-" + role}, {"description", "start a new agent"}});
  }
  return {{"kind", "prompt-new"}, {"options", options}};
}

// A missing registry reads as an empty object. A file that exists but holds malformed JSON makes
// the parse throw, unlike the tolerant parse in scenario_of.
Json registry(const Invocation& invocation) {
  return Json::parse(read_file(join(invocation.cwd, ".claude/LIVE_AGENT_IDS.json")).value_or("{}"));
}

// Fields are cut at fixed offsets from text shaped like "2024-05-06T07:08": year at 0, month at 5,
// day at 8, hour at 11, minute at 14. The separators are not checked, anything after the minutes
// is ignored, and the time is taken as UTC.
std::string age_of(const std::string& last_active) {
  using namespace std::chrono;
  const year_month_day date{year{std::stoi(last_active.substr(0, 4))},
                            month{static_cast<unsigned>(std::stoi(last_active.substr(5, 2)))},
                            day{static_cast<unsigned>(std::stoi(last_active.substr(8, 2)))}};
  const sys_seconds at = sys_days{date} + hours{std::stoi(last_active.substr(11, 2))} +
                         minutes{std::stoi(last_active.substr(14, 2))};
  // The cast drops the unfinished hour, so 2 hours 59 minutes counts as 2.
  const auto age = duration_cast<hours>(system_clock::now() - at).count();
  // The switch to days comes at 24 and also rounds down: 23 gives "23 hours", 24 gives "1 days"
  // and 49 gives "2 days".
  return age < 24 ? std::to_string(age) + " hours" : std::to_string(age / 24) + " days";
}

// Known agents, newest first.
Json pick(const Invocation& invocation) {
  // Without an "ids" member the lookup yields null, which iterates as empty, so the answer has no
  // options.
  Json ids = registry(invocation)["ids"];
  std::vector<Json> agents(ids.begin(), ids.end());
  // Comparing the timestamps as text gives time order only while all of them share one format with
  // the largest unit first. Agents with equal times keep their registry order.
  std::stable_sort(agents.begin(), agents.end(), [](const Json& a, const Json& b) {
    return a["last_active"].get<std::string>() > b["last_active"].get<std::string>();
  });
  Json options = Json::array();
  for (const Json& agent : agents) {
    options.push_back({{"label", agent["id"]},
                       {"description", "active " + age_of(agent["last_active"]) + " ago"}});
  }
  return {{"kind", "pick"}, {"options", options}};
}

// Only the first registered agent is described, which is enough because scenario_of chooses this
// scenario for a registry of exactly one.
Json all_live(const Invocation& invocation) {
  const std::string id = registry(invocation)["ids"][0]["id"];
  const Json info = Json::parse(
      read_file(join(invocation.vyx_home, "keldery/" + id + "/info.json")).value_or("{}"));
  // dump() turns a numeric pid such as 4242 into "4242"; a missing info.json or pid shows as "?".
  const std::string pid = info.contains("pid") ? info["pid"].dump() : "?";
  return {{"kind", "all-live"},
          {"options",
           Json::array({{{"label", "Fork " + id}, {"description", "live (pid " + pid + ")"}}})}};
}

}  // namespace

Reply correct_reply(Scenario scenario, const Invocation& invocation) {
  Reply reply;
  switch (scenario) {
    case Scenario::list:
      reply.exit_code = golden_exit_code("list_empty");
      reply.out = golden_text("list_empty.stdout");
      reply.err = "No online live agents. Pass --all to include offline.\n";
      break;
    case Scenario::list_psyches:
      reply.exit_code = golden_exit_code("list_psyches_empty");
      reply.err = "No psyche agents.\n";
      break;
    case Scenario::pulse_wait:
      reply.exit_code = golden_exit_code("pulse_wait_too_short");
      reply.err = "error: Minimum pulse period is 60 seconds (got 10)\n";
      break;
    case Scenario::unknown_cmd:
      // This status is fixed rather than golden, and the fault table's unknown_cmd.exit_1 row
      // expects the case to insist on 2.
      reply.exit_code = 2;
      reply.err = "error: unrecognized subcommand 'foobar'\n\nUsage: kelda live <COMMAND>\n";
      break;
    case Scenario::context_save:
      reply.exit_code = golden_exit_code("context_save");
      // The write is only recorded in the reply here. The path is the one scenario_of probes to
      // tell download_exists from download_none.
      reply.writes.push_back(
          {join(invocation.vyx_home, "psyches/tracked/agents/testid/live_context.md"),
           "inline-summary\n"});
      break;
    case Scenario::clear_psyche:
      reply.exit_code = golden_exit_code("clear_psyche_none");
      reply.err = "nothing to clear for testid\n";
      break;
    case Scenario::download_none:
      reply.exit_code = golden_exit_code("psyche_download_none");
      reply.err = "NO-CONTEXT:testid\n";
      break;
    case Scenario::download_exists:
      reply.exit_code = golden_exit_code("psyche_download_exists");
      // The newline is added to whatever the file holds, so "abc\n" is answered as "abc\n\n".
      reply.out =
          read_file(join(invocation.vyx_home, "psyches/tracked/agents/testid/live_context.md"))
              .value_or("") +
          "\n";
      break;
    case Scenario::fork_no_context:
      reply.exit_code = 1;
      // Fork spells its marker with an underscore and download with a hyphen. The fault table has
      // rows for each spelling used in the wrong place, so the two must stay distinct.
      reply.err = "NO_CONTEXT:ghost-src\n";
      break;
    case Scenario::fork_invalid_src:
      reply.exit_code = 1;
      reply.err = "INVALID_SRC:../etc/passwd\n";
      break;
    case Scenario::pick_zero:
      reply.out = answer(starters(invocation));
      break;
    case Scenario::pick_auto:
      reply.out = answer({{"kind", "auto"}, {"id", registry(invocation)["ids"][0]["id"]}});
      break;
    case Scenario::pick_three:
      reply.out = answer(pick(invocation));
      break;
    case Scenario::pick_live:
      reply.out = answer(all_live(invocation));
      break;
    case Scenario::pick_resolve:
      reply.out = answer({{"kind", "resolve"}, {"error", "invalid agent id: ../etc/passwd"}});
      break;
  }
  return reply;
}

}  // namespace fake
