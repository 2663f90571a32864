/*
 * Composes help and error texts from the subcommand table, so a change to a definition shows up in
 * every text built from it. synopsis supplies the one-line form for both the usage lines and the
 * list in live_help. Aligned lists take two passes, one to find the widest left column and one to
 * print.
 */
#include "usage.h"

#include <algorithm>

namespace kelda {
namespace {

// Repeats the precedence coded in data_dir_from and data_dir_from_environment, so the three must
// change together.
constexpr std::string_view data_dir_note =
    "Data directory: VYX_HOME, else .vyx in the home directory (HOME, else USERPROFILE).\n";

std::string synopsis(const Subcommand& sub) {
  std::string text(sub.name);
  for (const OptionDef& o : sub.options) {
    // Options are bracketed as optional and positionals follow bare, giving "pick-spec [--resolve
    // <ID>]" or "fork <SRC-ID> <NEW-ID>".
    text += " [" + std::string(o.name);
    if (!o.value_name.empty()) text += " " + std::string(o.value_name);
    text += "]";
  }
  for (std::string_view p : sub.positionals) text += " " + std::string(p);
  return text;
}

std::string padded(std::string text, std::size_t width) {
  // Taking the maximum means that text wider than the column is kept whole instead of being cut.
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

}  // namespace

std::string top_usage() {
  return "Usage: kelda <COMMAND>";
}

std::string live_usage() {
  return "Usage: kelda live <SUBCOMMAND> [ARGS]...";
}

std::string subcommand_usage(const Subcommand& sub) {
  return "Usage: kelda live " + synopsis(sub);
}

std::string top_help() {
  return "Stand-in for the kelda program: the live command group, enough to test against.\n\n" +
         top_usage() +
         "\n\nCommands:\n"
         "  live  Live agents, their saved contexts and the agent picker\n\n"
         "Options:\n"
         "  -h, --help     Print help\n"
         "  -V, --version  Print version\n";
}

std::string live_help() {
  std::size_t width = 0;
  for (const Subcommand& sub : live_subcommands()) {
    width = std::max(width, synopsis(sub).size());
  }
  std::string text = "Live agents, their saved contexts and the agent picker\n\n" + live_usage() +
                     "\n\nSubcommands:\n";
  for (const Subcommand& sub : live_subcommands()) {
    text += "  " + padded(synopsis(sub), width + 2) + std::string(sub.summary) + "\n";
  }
  text += "\nOptions:\n  -h, --help  Print help\n\n";
  return text + std::string(data_dir_note);
}

std::string subcommand_help(const Subcommand& sub) {
  std::string text = std::string(sub.summary) + "\n\n" + subcommand_usage(sub) + "\n\nOptions:\n";
  // The help option is not in sub.options, so its 10 characters set the minimum width. With
  // "--resolve <ID>" the width is 9 + 1 + 4 = 14, and the descriptions start after 2 + 16
  // characters.
  std::size_t width = std::string_view("-h, --help").size();
  for (const OptionDef& o : sub.options) {
    width = std::max(width, o.name.size() + 1 + o.value_name.size());
  }
  for (const OptionDef& o : sub.options) {
    std::string name(o.name);
    if (!o.value_name.empty()) name += " " + std::string(o.value_name);
    text += "  " + padded(name, width + 2) + std::string(o.help) + "\n";
  }
  text += "  " + padded("-h, --help", width + 2) + "Print help\n";
  return text;
}

std::string usage_error(std::string_view message, std::string_view usage,
                        std::string_view help_command) {
  // help_command comes without the option: "kelda live" ends the text with "try 'kelda live
  // --help'".
  return "error: " + std::string(message) + "\n\n" + std::string(usage) +
         "\n\nFor more information, try '" + std::string(help_command) + " --help'.\n";
}

}  // namespace kelda
