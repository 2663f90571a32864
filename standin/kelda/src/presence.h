#pragma once
// Presence records, <data>/keldery/<id>/: an empty "ready" file once the agent is up, and
// info.json with its "state", "pid" and "started" members.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelda {

struct PresenceRecord {
  std::string id;
  bool ready = false;
  std::string state;                // "" when info.json lacks it
  std::optional<std::int64_t> pid;  // only a positive whole number counts
  std::string started;              // as recorded, "" when absent
  std::string problem;              // why info.json could not be used, if it could not
};

// Builds a record from the text of info.json (or nothing when that file is missing).
PresenceRecord parse_presence(std::string_view id, bool ready,
                              const std::optional<std::string>& info_text);

// The pid a record claims is live: ready, state "live" and a usable pid. Whether that process
// is actually running is for process_running() to say.
std::optional<std::int64_t> claimed_live_pid(const PresenceRecord& record);

// Reads the record of a valid agent id; nothing when there is no record directory.
std::optional<PresenceRecord> read_presence(const std::filesystem::path& data_dir,
                                            std::string_view id);

// All records under the data directory whose directory name is a valid agent id, sorted by id.
std::vector<PresenceRecord> read_all_presence(const std::filesystem::path& data_dir);

// Ready, state "live" and the pid names a running process.
bool is_online(const PresenceRecord& record);

}  // namespace kelda
