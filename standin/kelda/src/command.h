#pragma once
// What every live subcommand receives and how the subcommands are described to the parser.

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "timestamp.h"

namespace kelda {

// The process's surroundings, read once in main so commands stay free of the environment.
struct RunContext {
  std::optional<std::filesystem::path> data_dir;  // nothing when no home is known
  std::filesystem::path cwd;                      // the project directory
  Instant now;
};

struct Io {
  std::ostream& out;
  std::ostream& err;
};

struct ParsedArgs {
  std::vector<std::string> positionals;
  std::map<std::string, std::string, std::less<>> options;  // flags map to ""

  bool has(std::string_view option) const { return options.contains(option); }
};

using Handler = int (*)(const ParsedArgs&, const RunContext&, Io);

struct OptionDef {
  std::string_view name;        // "--all"
  std::string_view value_name;  // "" for a flag, else e.g. "<ID>"
  std::string_view help;
};

struct Subcommand {
  std::string_view name;
  std::span<const std::string_view> positionals;  // names such as "<ID>", all required
  std::span<const OptionDef> options;
  std::string_view summary;
  Handler run;
};

// The live subcommands in the order the help lists them.
std::span<const Subcommand> live_subcommands();

// The live subcommand called `name`, or null.
const Subcommand* find_subcommand(std::string_view name);

// Reports an invalid id as "<marker><id>: <why>" on `io.err`; true when the id is usable.
bool accept_id(std::string_view id, std::string_view marker, Io io);

// The data directory, or an error on `io.err` and nothing when none is known.
std::optional<std::filesystem::path> require_data_dir(const RunContext& context, Io io);

}  // namespace kelda
