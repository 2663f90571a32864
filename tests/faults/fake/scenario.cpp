// Which of the suite's fifteen calls the fake is answering: the arguments say which subcommand,
// the sandbox home says which state the case prepared.

#include <filesystem>
#include <nlohmann/json.hpp>

#include "fake_kelda.h"

namespace fake {

namespace {

// The arguments must equal the whole command line, not just its beginning.
struct Call {
  std::vector<std::string> args;
  Scenario scenario;
};

// Calls whose arguments alone name the scenario.
const std::vector<Call>& plain_calls() {
  // Built once, on the first call. The argument lists are all different, so their order does not
  // matter. A psyche-download and a bare pick-spec are left out because their scenario also
  // depends on files.
  static const std::vector<Call> calls = {
      {{"live", "list"}, Scenario::list},
      {{"live", "list-psyches"}, Scenario::list_psyches},
      {{"live", "pulse-wait", "10"}, Scenario::pulse_wait},
      {{"live", "foobar"}, Scenario::unknown_cmd},
      {{"live", "context-save", "testid", "inline-summary"}, Scenario::context_save},
      {{"live", "clear-psyche", "testid"}, Scenario::clear_psyche},
      {{"live", "fork", "ghost-src", "ghost-new"}, Scenario::fork_no_context},
      {{"live", "fork", "../etc/passwd", "safe-new"}, Scenario::fork_invalid_src},
      {{"live", "pick-spec", "--resolve", "../etc/passwd"}, Scenario::pick_resolve},
  };
  return calls;
}

// The error_code overload reports a failed lookup as false instead of throwing, so an unreadable
// path counts as absent.
bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

// The returned views point at string literals and stay valid for the whole run. The fault table
// test compares these names with its rows and with the suite's list of cases, so a renamed case
// has to be changed in each place.
std::string_view case_name(Scenario scenario) {
  switch (scenario) {
    case Scenario::list:
      return "golden_list_empty";
    case Scenario::list_psyches:
      return "golden_list_psyches_empty";
    case Scenario::pulse_wait:
      return "golden_pulse_wait_too_short";
    case Scenario::unknown_cmd:
      return "golden_unknown_cmd";
    case Scenario::context_save:
      return "golden_context_save";
    case Scenario::clear_psyche:
      return "golden_clear_psyche_none";
    case Scenario::download_none:
      return "golden_psyche_download_none";
    case Scenario::download_exists:
      return "golden_psyche_download_exists";
    case Scenario::fork_no_context:
      return "fork_no_context_exits_1";
    case Scenario::fork_invalid_src:
      return "fork_invalid_src_id_rejected";
    case Scenario::pick_zero:
      return "pick_spec_zero_agents_emits_prompt_new";
    case Scenario::pick_auto:
      return "pick_spec_one_offline_agent_emits_auto";
    case Scenario::pick_three:
      return "pick_spec_three_offline_agents_emits_pick_sorted_by_recency";
    case Scenario::pick_live:
      return "pick_spec_all_online_agents_emits_all_live";
    case Scenario::pick_resolve:
      return "pick_spec_resolve_invalid_id_returns_error";
  }
  return {};
}

// Exact argument matches are tried first, then the two calls that need the sandbox's files.
// Anything else, such as "live list" with an extra flag, gives nullopt.
std::optional<Scenario> scenario_of(const Invocation& invocation) {
  for (const Call& call : plain_calls()) {
    if (call.args == invocation.args) return call.scenario;
  }
  if (invocation.args == std::vector<std::string>{"live", "psyche-download", "testid"}) {
    // The same arguments serve two cases; the saved context file is what separates them.
    return exists(join(invocation.vyx_home, "psyches/tracked/agents/testid/live_context.md"))
               ? Scenario::download_exists
               : Scenario::download_none;
  }
  if (invocation.args == std::vector<std::string>{"live", "pick-spec"}) {
    const auto registry = read_file(join(invocation.cwd, ".claude/LIVE_AGENT_IDS.json"));
    // Only a registry that cannot be read means zero agents. One that is present with an empty
    // "ids" list falls through to nullopt.
    if (!registry) return Scenario::pick_zero;
    // With exceptions switched off, malformed text gives a discarded value. That is not an object,
    // so it ends up as an empty list below.
    const auto parsed = nlohmann::json::parse(*registry, nullptr, false);
    const auto ids =
        parsed.is_object() ? parsed.value("ids", nlohmann::json::array()) : nlohmann::json::array();
    // Three agents are decided by count alone; the presence directory is not consulted.
    if (ids.size() == 3) return Scenario::pick_three;
    if (ids.size() == 1) {
      // For a single agent, the mere existence of the keldery directory means online. Its contents
      // are read later, when the answer is built.
      return exists(join(invocation.vyx_home, "keldery")) ? Scenario::pick_live
                                                          : Scenario::pick_auto;
    }
  }
  return std::nullopt;
}

}  // namespace fake
