// `context-save`, `clear-psyche` and `psyche-download`: an agent's saved live context.

#include <optional>
#include <system_error>

#include "agent_id.h"
#include "commands.h"
#include "data_paths.h"
#include "text_file.h"

namespace kelda {
namespace {

bool has_context(const fs::path& data_dir, std::string_view id) {
  std::error_code ec;
  return fs::exists(context_file(data_dir, id), ec);
}

// The data directory of an agent whose context is saved; otherwise the refusal is reported and
// nothing is returned.
std::optional<fs::path> saved_context_dir(const std::string& id, const RunContext& context, Io io) {
  if (!accept_id(id, "INVALID_ID:", io)) return std::nullopt;
  auto data_dir = require_data_dir(context, io);
  if (!data_dir) return std::nullopt;
  if (!has_context(*data_dir, id)) {
    io.err << "NO-CONTEXT:" << id << '\n';
    return std::nullopt;
  }
  return data_dir;
}

}  // namespace

int run_context_save(const ParsedArgs& args, const RunContext& context, Io io) {
  const std::string& id = args.positionals.at(0);
  const std::string& summary = args.positionals.at(1);
  if (!accept_id(id, "INVALID_ID:", io)) return exit_failure;
  const auto data_dir = require_data_dir(context, io);
  if (!data_dir) return exit_failure;
  const fs::path path = context_file(*data_dir, id);
  const std::string text = "# Live context of " + id + "\n\nSaved " +
                           format_utc_timestamp(context.now) + ".\n\n" + summary + "\n";
  if (const auto written = write_file_replacing(path, text); !written) {
    io.err << "error: cannot write " << path.string() << ": " << written.error() << '\n';
    return exit_failure;
  }
  io.out << "Saved the live context of " << id << ".\n";
  return exit_ok;
}

int run_clear_psyche(const ParsedArgs& args, const RunContext& context, Io io) {
  const std::string& id = args.positionals.at(0);
  const auto data_dir = saved_context_dir(id, context, io);
  if (!data_dir) return exit_failure;
  std::error_code ec;
  fs::remove(context_file(*data_dir, id), ec);
  if (ec) {
    io.err << "error: cannot remove " << context_file(*data_dir, id).string() << ": "
           << ec.message() << '\n';
    return exit_failure;
  }
  fs::remove(psyche_dir(*data_dir, id), ec);  // only succeeds when nothing else is left there
  io.out << "Cleared the saved context of " << id << ".\n";
  return exit_ok;
}

// Prints the context exactly as stored, so it can be redirected into a file unchanged.
int run_psyche_download(const ParsedArgs& args, const RunContext& context, Io io) {
  const std::string& id = args.positionals.at(0);
  const auto data_dir = saved_context_dir(id, context, io);
  if (!data_dir) return exit_failure;
  const auto file = read_file(context_file(*data_dir, id));
  if (!file) {
    io.err << "error: cannot read " << context_file(*data_dir, id).string() << ": " << file.error()
           << '\n';
    return exit_failure;
  }
  io.out << *file;
  return exit_ok;
}

}  // namespace kelda
