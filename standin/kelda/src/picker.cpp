/*
 * Turns registry entries and presence facts into the JSON answers that tell a caller which agent
 * to start, fork or offer. pick_spec_answer tries its cases from narrow to general, and each case
 * relies on the earlier ones having been ruled out. The registry is sorted once, before those
 * cases, so both option lists share one order. The current time is passed in, which makes the
 * answers depend on the arguments alone.
 */
#include "picker.h"

#include <algorithm>
#include <array>
#include <vector>

#include "agent_id.h"

namespace kelda {

namespace {

struct Starter {
  std::string_view suffix;
  std::string_view description;
};

// The three starters offered for a project without agents, best first.
constexpr std::array<Starter, 3> starters = {{
    {"-bug-handler", "New agent that triages and fixes reported bugs"},
    {"-feature-builder", "New agent that builds features end to end"},
    {"-reviewer", "New agent that reviews changes before they land"},
}};

// Leaves room for the longest starter suffix within the 64 characters of an id.
constexpr std::size_t max_label_length = 40;

Json option(std::string label, std::string description) {
  // A braced list whose elements are all pairs starting with a string becomes a JSON object rather
  // than an array.
  return {{"label", std::move(label)}, {"description", std::move(description)}};
}

std::string live_description(const OnlineAgent& agent) {
  std::string text = "live (pid " + std::to_string(agent.pid);
  if (!agent.started.empty()) text += ", started " + agent.started;
  return text + ")";
}

// Newest activity first; on equal (or unknown) activity the last used agent, then registry order.
std::vector<RegistryEntry> by_recency(const Registry& registry) {
  std::vector<RegistryEntry> agents = registry.agents;
  std::stable_sort(agents.begin(), agents.end(), [&](const auto& a, const auto& b) {
    // Differing activity settles the order: an agent with a time goes before one without, and of
    // two times the later wins. Only ties reach the last_used test, and stable_sort keeps the
    // registry order for what is still equal.
    if (a.last_active != b.last_active) {
      if (!a.last_active || !b.last_active) return a.last_active.has_value();
      return *a.last_active > *b.last_active;
    }
    return a.id == registry.last_used && b.id != registry.last_used;
  });
  return agents;
}

Json prompt_new(std::string_view project_dir_name) {
  const std::string base = project_label(project_dir_name);
  Json options = Json::array();
  for (const Starter& s : starters) {
    options.push_back(option(base + std::string(s.suffix), std::string(s.description)));
  }
  return {{"kind", "prompt-new"}, {"options", std::move(options)}};
}

}  // namespace

std::string project_label(std::string_view dir_name) {
  std::string label;
  for (char c : dir_name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    label += keep ? c : '-';
  }
  // Leading dashes go because an id may not start with one: ".my app" becomes "-my-app", then
  // "my-app". For a name of nothing but dashes the search yields npos, which erases the whole
  // label and leads to "project" below.
  label.erase(0, label.find_first_not_of('-'));
  if (label.size() > max_label_length) label.resize(max_label_length);
  return label.empty() ? "project" : label;
}

Json pick_spec_answer(const std::optional<Registry>& registry, const OnlineAgents& online,
                      std::string_view project_dir_name, Instant now) {
  if (!registry || registry->agents.empty()) return prompt_new(project_dir_name);
  const std::vector<RegistryEntry> agents = by_recency(*registry);
  const auto is_online = [&](const RegistryEntry& e) { return online.contains(e.id); };

  // The list is not empty here; all_of would otherwise hold for it and give "all-live" without
  // options. It also guarantees that each find() below hits an entry.
  if (std::all_of(agents.begin(), agents.end(), is_online)) {
    Json options = Json::array();
    for (const RegistryEntry& e : agents) {
      options.push_back(option("Fork " + e.id, live_description(online.find(e.id)->second)));
    }
    return {{"kind", "all-live"}, {"options", std::move(options)}};
  }
  // A single online agent was answered above, so this one is offline and can be started without
  // asking.
  if (agents.size() == 1) return {{"kind", "auto"}, {"id", agents.front().id}};

  Json options = Json::array();
  for (const RegistryEntry& e : agents) {
    std::string description =
        e.last_active ? describe_age(*e.last_active, now) : "no recorded activity";
    // In a mixed list online agents stay selectable but are marked, for example "live (pid 42),
    // active 3 hours ago".
    if (const auto live = online.find(e.id); live != online.end()) {
      description =
          live_description(live->second) + (e.last_active ? ", active " : ", ") + description;
    }
    options.push_back(option(e.id, std::move(description)));
  }
  return {{"kind", "pick"}, {"options", std::move(options)}};
}

Json resolve_answer(std::string_view id, const ResolveFacts& facts) {
  Json answer = {{"kind", "resolve"},
                 {"id", std::string(id)},
                 {"known", facts.known},
                 {"online", facts.online.has_value()},
                 {"has_context", facts.has_context}};
  // "pid" is present only when "online" is true, so a consumer has to test that member first.
  if (facts.online) answer["pid"] = facts.online->pid;
  return answer;
}

Json resolve_error_answer(std::string_view id, std::string_view problem) {
  return {{"kind", "resolve"},
          {"error", "invalid agent id '" + printable(id) + "': " + std::string(problem)}};
}

}  // namespace kelda
