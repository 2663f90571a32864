#pragma once
// The project's agent registry, .claude/LIVE_AGENT_IDS.json:
// {"version":2,"ids":[{"id":"...","last_active":"YYYY-MM-DDTHH:MM:SSZ"},...],"last_used":"..."}

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "timestamp.h"

namespace kelda {

struct RegistryEntry {
  std::string id;                      // always a valid agent id
  std::optional<Instant> last_active;  // nothing when missing or not a timestamp
};

struct Registry {
  std::vector<RegistryEntry> agents;  // registry order, each id once
  std::string last_used;
};

struct RegistryRead {
  std::optional<Registry> registry;   // nothing when the file is absent or broken
  std::string error;                  // set only when the file exists but cannot be used
  std::vector<std::string> warnings;  // entries that were skipped, and why
};

// Reads registry text. Entries with an invalid or repeated id are skipped with a warning;
// anything that is not a version 2 registry is an error.
RegistryRead parse_registry(std::string_view text);

// Reads the registry of the project in `project_dir`; an absent file is no registry, not an error.
RegistryRead load_registry(const std::filesystem::path& project_dir);

}  // namespace kelda
