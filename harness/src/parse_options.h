#pragma once
// Building the run's options from the command line and the environment's snapshot.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "options.h"
#include "setting_table.h"

namespace harness {

struct HelpShown {};
// What the command line asks for: a run or listing with these options, or the help (shown).
using Command = std::variant<RunOptions, HelpShown>;

struct ParseError {
  std::string message;
  // false: a usage error, printed as "error: " + message. true: a malformed environment setting,
  // a fatal error of the run.
  bool fatal = false;

  bool operator==(const ParseError&) const = default;
};
using ParseOutcome = base::Result<Command, ParseError>;

// Parses the arguments (args[0] is the program's name). The help goes to `help_out`; so does the
// warning "warning: `--logfile` is deprecated" (no line end) when --logfile is given and parsing
// succeeds.
ParseOutcome parse_options(const std::vector<std::string>& args, const EnvReader& env,
                           const std::function<void(std::string_view)>& help_out);

// The worker count of a run: --test-threads, else the worker-count setting (a malformed value is
// the error), else the processor count, else 1.
base::Result<std::size_t, std::string> worker_count(const RunOptions& options,
                                                    const EnvReader& env);

}  // namespace harness
