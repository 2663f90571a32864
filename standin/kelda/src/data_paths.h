#pragma once
// Where kelda keeps its data. Every function taking an agent id expects one that passed
// agent_id_problem(); callers validate first.

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelda {

namespace fs = std::filesystem;

// The data directory: `vyx_home` when it is set and not empty, else ".vyx" in `home`;
// nothing when neither is usable.
std::optional<fs::path> data_dir_from(const char* vyx_home, const char* home);

// The data directory named by this process's environment; the home directory is HOME, or
// USERPROFILE (the Windows name) when HOME is unset or empty.
std::optional<fs::path> data_dir_from_environment();

fs::path psyche_agents_dir(const fs::path& data_dir);
fs::path psyche_dir(const fs::path& data_dir, std::string_view id);
fs::path context_file(const fs::path& data_dir, std::string_view id);

fs::path presence_root(const fs::path& data_dir);
fs::path presence_dir(const fs::path& data_dir, std::string_view id);

// The agent registry of the project in `project_dir`.
fs::path registry_file(const fs::path& project_dir);

}  // namespace kelda
