#pragma once
// The answer of `live pick-spec`: how an agent is chosen in a project, decided from the
// project's registry and which of its agents are online. No file system access here.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "registry.h"
#include "timestamp.h"

namespace kelda {

// Members keep the order in which they were added, so "kind" always comes first.
using Json = nlohmann::ordered_json;

struct OnlineAgent {
  std::int64_t pid = 0;
  std::string started;  // as recorded, may be empty
};

using OnlineAgents = std::map<std::string, OnlineAgent, std::less<>>;

// The base name of a project directory turned into something usable inside an agent id.
std::string project_label(std::string_view dir_name);

// kind "prompt-new" when there are no known agents, "all-live" when every known agent is online,
// "auto" for a single offline agent, else "pick" with the agents newest first.
Json pick_spec_answer(const std::optional<Registry>& registry, const OnlineAgents& online,
                      std::string_view project_dir_name, Instant now);

struct ResolveFacts {
  bool known = false;  // listed in the project's registry
  std::optional<OnlineAgent> online;
  bool has_context = false;
};

Json resolve_answer(std::string_view id, const ResolveFacts& facts);
Json resolve_error_answer(std::string_view id, std::string_view problem);

}  // namespace kelda
