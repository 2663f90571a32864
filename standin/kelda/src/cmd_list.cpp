// `list [--all]` and `list-psyches`.

#include <algorithm>
#include <system_error>

#include "agent_id.h"
#include "commands.h"
#include "data_paths.h"
#include "presence.h"

namespace kelda {

// One line per agent, tab-separated: id, online or offline, pid, start time ("-" when unknown).
// Nothing at all on standard output when there is nothing to list, so scripts see no rows.
int run_list(const ParsedArgs& args, const RunContext& context, Io io) {
  const auto data_dir = require_data_dir(context, io);
  if (!data_dir) return exit_failure;
  const bool all = args.has("--all");
  std::size_t shown = 0;
  for (const PresenceRecord& record : read_all_presence(*data_dir)) {
    const bool online = is_online(record);
    if (!online && !all) continue;
    io.out << record.id << '\t' << (online ? "online" : "offline") << '\t'
           << (record.pid ? std::to_string(*record.pid) : "-") << '\t'
           << (record.started.empty() ? "-" : printable(record.started)) << '\n';
    ++shown;
  }
  if (shown == 0) {
    io.err << (all ? "No live agents.\n"
                   : "No online live agents. Pass --all to include offline.\n");
  }
  return exit_ok;
}

// The ids that have a saved live context, one per line, sorted.
int run_list_psyches(const ParsedArgs&, const RunContext& context, Io io) {
  const auto data_dir = require_data_dir(context, io);
  if (!data_dir) return exit_failure;
  std::vector<std::string> ids;
  std::error_code ec;
  for (fs::directory_iterator it(psyche_agents_dir(*data_dir), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code file_ec;
    if (is_valid_agent_id(name) && fs::is_regular_file(context_file(*data_dir, name), file_ec)) {
      ids.push_back(name);
    }
  }
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) io.out << id << '\n';
  if (ids.empty()) io.err << "No psyche agents.\n";
  return exit_ok;
}

}  // namespace kelda
