#pragma once
// The command line: `kelda live <SUBCOMMAND> [ARGS]...`, help, and errors with exit status 2.

#include <span>
#include <string>

#include "command.h"

namespace kelda {

// Runs the command line `args` (without the program name) and returns the exit status.
int run_cli(std::span<const std::string> args, const RunContext& context, Io io);

}  // namespace kelda
