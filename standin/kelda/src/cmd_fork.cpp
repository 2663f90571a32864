// `fork <SRC-ID> <NEW-ID>`: a new agent starts from a copy of another agent's saved context.

#include <system_error>

#include "commands.h"
#include "data_paths.h"
#include "text_file.h"

namespace kelda {

int run_fork(const ParsedArgs& args, const RunContext& context, Io io) {
  const std::string& source = args.positionals.at(0);
  const std::string& target = args.positionals.at(1);
  // Both ids are checked before either is joined onto a path.
  if (!accept_id(source, "INVALID_SRC:", io) || !accept_id(target, "INVALID_NEW:", io)) {
    return exit_failure;
  }
  const auto data_dir = require_data_dir(context, io);
  if (!data_dir) return exit_failure;

  const fs::path source_file = context_file(*data_dir, source);
  const fs::path target_file = context_file(*data_dir, target);
  std::error_code ec;
  if (!fs::exists(source_file, ec)) {
    io.err << "NO_CONTEXT:" << source << '\n';
    return exit_failure;
  }
  // Never overwrite a context that already exists; that includes forking an agent onto itself.
  if (fs::exists(target_file, ec)) {
    io.err << "EXISTS:" << target << ": agent " << target << " already has a saved context\n";
    return exit_failure;
  }
  const auto file = read_file(source_file);
  if (!file) {
    io.err << "error: cannot read " << source_file.string() << ": " << file.error() << '\n';
    return exit_failure;
  }
  if (const auto written = write_file_replacing(target_file, *file); !written) {
    io.err << "error: cannot write " << target_file.string() << ": " << written.error() << '\n';
    return exit_failure;
  }
  io.out << "Forked " << source << " into " << target << ".\n";
  return exit_ok;
}

}  // namespace kelda
