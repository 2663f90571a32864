/*
 * Builds the paths of agent data from a data directory, and that of the registry from a project
 * directory. Reading the environment is kept apart from choosing the directory, so data_dir_from
 * works on plain strings. The remaining functions just join path parts, so a returned path need
 * not exist.
 */
#include "data_paths.h"

#include <cstdlib>

namespace kelda {

std::optional<fs::path> data_dir_from(const char* vyx_home, const char* home) {
  if (vyx_home != nullptr && *vyx_home != '\0') return fs::path(vyx_home);
  if (home != nullptr && *home != '\0') return fs::path(home) / ".vyx";
  return std::nullopt;
}

std::optional<fs::path> data_dir_from_environment() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') home = std::getenv("USERPROFILE");
  return data_dir_from(std::getenv("VYX_HOME"), home);
}

fs::path psyche_agents_dir(const fs::path& data_dir) {
  return data_dir / "psyches" / "tracked" / "agents";
}

fs::path psyche_dir(const fs::path& data_dir, std::string_view id) {
  // The / operator drops its left side when the right side is absolute, so an id like "/etc" would
  // replace the data directory; hence the validation rule.
  return psyche_agents_dir(data_dir) / fs::path(id);
}

fs::path context_file(const fs::path& data_dir, std::string_view id) {
  return psyche_dir(data_dir, id) / "live_context.md";
}

fs::path presence_root(const fs::path& data_dir) {
  return data_dir / "keldery";
}

fs::path presence_dir(const fs::path& data_dir, std::string_view id) {
  return presence_root(data_dir) / fs::path(id);
}

fs::path registry_file(const fs::path& project_dir) {
  return project_dir / ".claude" / "LIVE_AGENT_IDS.json";
}

}  // namespace kelda
