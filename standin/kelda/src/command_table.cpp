/*
 * Ties each subcommand name to its arguments, help text and handler, so that parsing and dispatch
 * work from the same entry. The parser accepts exactly as many positionals as an entry names, and
 * the handler then reads them by index: context-save takes the id at 0 and the summary at 1. An
 * entry and its handler must therefore change together.
 */
#include <array>

#include "command.h"
#include "commands.h"

namespace kelda {
namespace {

// The table entries hold spans onto these arrays, not copies, so the arrays must live as long as
// the table.
constexpr std::array<std::string_view, 1> id_arg = {"<ID>"};
constexpr std::array<std::string_view, 1> seconds_arg = {"<SECONDS>"};
constexpr std::array<std::string_view, 2> save_args = {"<ID>", "<SUMMARY>"};
constexpr std::array<std::string_view, 2> fork_args = {"<SRC-ID>", "<NEW-ID>"};

constexpr std::array<OptionDef, 1> list_options = {
    {{"--all", "", "Include agents that are not online"}}};
constexpr std::array<OptionDef, 1> pick_options = {
    {{"--resolve", "<ID>", "Describe the agent <ID> instead of choosing one"}}};

// run_pulse_wait looks itself up here by name to print its usage, so renaming that entry means
// changing the handler too.
const std::array<Subcommand, 8> table = {{
    {"list", {}, list_options, "List online live agents", run_list},
    {"list-psyches", {}, {}, "List agents with a saved live context", run_list_psyches},
    {"pulse-wait",
     seconds_arg,
     {},
     "Check a pulse period (at least 60 seconds); does not sleep",
     run_pulse_wait},
    {"context-save",
     save_args,
     {},
     "Save <SUMMARY> as the live context of agent <ID>",
     run_context_save},
    {"clear-psyche", id_arg, {}, "Remove the saved live context of agent <ID>", run_clear_psyche},
    {"psyche-download",
     id_arg,
     {},
     "Print the saved live context of agent <ID>",
     run_psyche_download},
    {"fork", fork_args, {}, "Start agent <NEW-ID> from the saved context of <SRC-ID>", run_fork},
    {"pick-spec",
     {},
     pick_options,
     "Print, as JSON, how to choose an agent in this project",
     run_pick_spec},
}};

}  // namespace

std::span<const Subcommand> live_subcommands() {
  return table;
}

const Subcommand* find_subcommand(std::string_view name) {
  for (const Subcommand& sub : table) {
    // Names match exactly, case included. The pointer stays valid until the program ends, as the
    // table is static.
    if (sub.name == name) return &sub;
  }
  return nullptr;
}

}  // namespace kelda
