#pragma once
// Help texts and the usage lines that close every command-line error.

#include <string>
#include <string_view>

#include "command.h"

namespace kelda {

std::string top_help();
std::string live_help();
std::string subcommand_help(const Subcommand& sub);

std::string top_usage();                              // "Usage: kelda <COMMAND>"
std::string live_usage();                             // "Usage: kelda live <SUBCOMMAND> ..."
std::string subcommand_usage(const Subcommand& sub);  // "Usage: kelda live fork <SRC-ID> ..."

// "error: <message>", a blank line, the usage line, a blank line and where to find more help.
std::string usage_error(std::string_view message, std::string_view usage,
                        std::string_view help_command);

inline constexpr std::string_view version_text = "kelda 0.1.0 (stand-in)\n";

}  // namespace kelda
