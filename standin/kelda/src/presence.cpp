/*
 * Turns an agent's presence directory into a PresenceRecord and decides from it whether the agent
 * is online. read_presence gathers the files and passes the text to parse_presence, which touches
 * no disk; read_all_presence repeats this for the directories named by a valid id. Unusable JSON
 * is not an error: the fields stay empty, so is_online answers false without asking the operating
 * system.
 */
#include "presence.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "agent_id.h"
#include "data_paths.h"
#include "system.h"
#include "text_file.h"

namespace kelda {

using nlohmann::json;

PresenceRecord parse_presence(std::string_view id, bool ready,
                              const std::optional<std::string>& info_text) {
  PresenceRecord record{std::string(id), ready, {}, {}, {}, {}};
  if (!info_text) {
    record.problem = "no info.json";
    return record;
  }
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so fails the next check, as does valid JSON such as [1].
  const json info = json::parse(*info_text, nullptr, false);
  if (!info.is_object()) {
    record.problem = "info.json is not a JSON object";
    return record;
  }
  if (const auto state = info.find("state"); state != info.end() && state->is_string()) {
    record.state = state->get<std::string>();
  }
  if (const auto started = info.find("started"); started != info.end() && started->is_string()) {
    record.started = started->get<std::string>();
  }
  // A pid of 0 or below, a fraction or a quoted number would not name one process.
  if (const auto pid = info.find("pid"); pid != info.end() && pid->is_number_integer()) {
    // The parser stores non-negative integers as unsigned, so 4321 comes here and -5 goes to the
    // other branch. The upper bound keeps 2^63 from turning negative in the cast.
    if (pid->is_number_unsigned()) {
      const auto value = pid->get<std::uint64_t>();
      if (value > 0 &&
          value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        record.pid = static_cast<std::int64_t>(value);
      }
    } else if (pid->get<std::int64_t>() > 0) {
      record.pid = pid->get<std::int64_t>();
    }
  }
  return record;
}

std::optional<std::int64_t> claimed_live_pid(const PresenceRecord& record) {
  if (!record.ready || record.state != "live" || !record.pid) return std::nullopt;
  return record.pid;
}

std::optional<PresenceRecord> read_presence(const std::filesystem::path& data_dir,
                                            std::string_view id) {
  namespace fs = std::filesystem;
  const fs::path dir = presence_dir(data_dir, id);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  const bool ready = fs::is_regular_file(dir / "ready", ec);
  // An info.json that cannot be read counts as a missing one; the record is still returned, with
  // its problem set.
  auto info = read_file(dir / "info.json");
  return parse_presence(id, ready,
                        info ? std::optional<std::string>(std::move(info).value()) : std::nullopt);
}

std::vector<PresenceRecord> read_all_presence(const std::filesystem::path& data_dir) {
  namespace fs = std::filesystem;
  std::vector<PresenceRecord> records;
  std::error_code ec;
  // A missing root sets ec, which gives an empty list; an error while advancing ends the loop but
  // keeps the records found so far.
  for (fs::directory_iterator it(presence_root(data_dir), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_valid_agent_id(name)) continue;
    if (auto record = read_presence(data_dir, name)) records.push_back(std::move(*record));
  }
  std::sort(records.begin(), records.end(),
            [](const PresenceRecord& a, const PresenceRecord& b) { return a.id < b.id; });
  return records;
}

// True implies that record.pid is set, so callers may then dereference it.
bool is_online(const PresenceRecord& record) {
  const auto pid = claimed_live_pid(record);
  return pid && process_running(*pid);
}

}  // namespace kelda
