/*
 * Checks shared by the subcommand handlers: each one reports its own refusal on io.err, so the
 * handler only has to return a failure status.
 */
#include "command.h"

#include "agent_id.h"

namespace kelda {

bool accept_id(std::string_view id, std::string_view marker, Io io) {
  if (const auto problem = agent_id_problem(id)) {
    io.err << marker << printable(id) << ": " << *problem << '\n';
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> require_data_dir(const RunContext& context, Io io) {
  if (!context.data_dir) io.err << "error: no data directory: set VYX_HOME or HOME\n";
  return context.data_dir;
}

}  // namespace kelda
