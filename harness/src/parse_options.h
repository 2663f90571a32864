#pragma once
// Building the run's options from the command line and the environment.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "env.h"
#include "options.h"

namespace harness {

struct HelpShown {};
struct ParseError {
  std::string message;  // printed as "error: " + message
};
using ParseOutcome = std::variant<RunOptions, HelpShown, ParseError>;

// Parses the arguments (args[0] is the program's name). The help goes to `help_out`; so does the
// warning "warning: `--logfile` is deprecated" (no line end) when --logfile is given and parsing
// succeeds. A malformed environment setting throws FatalError.
ParseOutcome parse_options(const std::vector<std::string>& args, const EnvReader& env,
                           const std::function<void(std::string_view)>& help_out);

// The worker count of a run: --test-threads, else the worker-count setting (a malformed value
// throws FatalError), else the processor count, else 1.
std::size_t worker_count(const RunOptions& options, const EnvReader& env);

}  // namespace harness
