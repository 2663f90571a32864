// `pick-spec [--resolve <ID>]`: gathers the project's registry and the presence of its agents,
// and prints the answer of picker.h as one line of compact JSON.

#include <system_error>

#include "agent_id.h"
#include "commands.h"
#include "data_paths.h"
#include "picker.h"
#include "presence.h"

namespace kelda {
namespace {

std::optional<OnlineAgent> online_agent(const std::optional<fs::path>& data_dir,
                                        std::string_view id) {
  if (!data_dir) return std::nullopt;
  const auto record = read_presence(*data_dir, id);
  if (!record || !is_online(*record)) return std::nullopt;
  return OnlineAgent{*record->pid, record->started};
}

// The directory name, without trusting it to be valid UTF-8 or a usable id.
std::string dir_name(const fs::path& dir) {
  const fs::path name = dir.filename().empty() ? dir.parent_path().filename() : dir.filename();
  return name.string();
}

void print(const Json& answer, Io io) {
  // Replacing invalid UTF-8 rather than throwing keeps the answer printable whatever it echoes.
  io.out << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace

int run_pick_spec(const ParsedArgs& args, const RunContext& context, Io io) {
  const auto resolve = args.options.find("--resolve");
  // An invalid id is refused inside the answer, before anything is read.
  if (resolve != args.options.end()) {
    if (const auto problem = agent_id_problem(resolve->second)) {
      print(resolve_error_answer(resolve->second, *problem), io);
      return exit_ok;
    }
  }

  const RegistryRead registry = load_registry(context.cwd);
  for (const std::string& warning : registry.warnings) io.err << "warning: " << warning << '\n';
  if (!registry.error.empty()) {
    io.err << "error: unusable agent registry " << registry.error << '\n';
    return exit_failure;
  }

  if (resolve != args.options.end()) {
    const std::string& id = resolve->second;
    ResolveFacts facts;
    if (registry.registry) {
      for (const RegistryEntry& e : registry.registry->agents)
        facts.known = facts.known || e.id == id;
    }
    facts.online = online_agent(context.data_dir, id);
    std::error_code ec;
    facts.has_context = context.data_dir && fs::exists(context_file(*context.data_dir, id), ec);
    print(resolve_answer(id, facts), io);
    return exit_ok;
  }

  OnlineAgents online;
  if (registry.registry) {
    for (const RegistryEntry& e : registry.registry->agents) {
      if (auto agent = online_agent(context.data_dir, e.id))
        online.emplace(e.id, std::move(*agent));
    }
  }
  print(pick_spec_answer(registry.registry, online, dir_name(context.cwd), context.now), io);
  return exit_ok;
}

}  // namespace kelda
