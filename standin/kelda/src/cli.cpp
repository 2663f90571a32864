/*
 * Turns the command line into at most one handler call and an exit status. The top level answers
 * help and version itself and passes what follows "live" on; there the subcommand is looked up,
 * its arguments are parsed against its table entry, and the handler runs only if parsing
 * succeeded. Help that was asked for goes to io.out with exit_ok, while a missing command or wrong
 * usage writes to io.err and gives exit_usage before any handler has run.
 */
#include "cli.h"

#include <algorithm>
#include <variant>

#include "agent_id.h"
#include "commands.h"
#include "usage.h"

namespace kelda {
namespace {

bool is_help(std::string_view arg) {
  return arg == "-h" || arg == "--help";
}

// "-5" is a value (a negative number), not an option.
bool looks_like_option(std::string_view arg) {
  // The size test comes first: it makes a lone "-" a value and guards the read of arg[1].
  return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

struct HelpRequested {};
struct ArgError {
  std::string message;
};
using Parse = std::variant<ParsedArgs, HelpRequested, ArgError>;

std::string in_quotes(std::string_view arg) {
  return "'" + printable(arg) + "'";
}

// For a word where a command was expected.
std::string unknown_command_message(std::string_view arg) {
  return looks_like_option(arg) ? "unexpected argument " + in_quotes(arg) + " found"
                                : "unrecognized subcommand " + in_quotes(arg);
}

Parse parse_subcommand_args(const Subcommand& sub, std::span<const std::string> args) {
  ParsedArgs parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first "--" is dropped. Everything after it is positional, even "--all" or another
    // "--".
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || !looks_like_option(arg)) {
      if (parsed.positionals.size() == sub.positionals.size()) {
        return ArgError{"unexpected argument " + in_quotes(arg) + " found"};
      }
      parsed.positionals.push_back(arg);
      continue;
    }
    // Help ends parsing at once, so missing positionals don't matter, but an error in an earlier
    // argument is reported instead.
    if (is_help(arg)) return HelpRequested{};
    // Without '=' find returns npos and the name is the whole argument. "--resolve=a=b" splits at
    // the first '=' into "--resolve" and "a=b".
    const std::string_view name = std::string_view(arg).substr(0, arg.find('='));
    const auto option_def = std::find_if(sub.options.begin(), sub.options.end(),
                                         [&](const OptionDef& o) { return o.name == name; });
    if (option_def == sub.options.end()) {
      return ArgError{"unexpected argument " + in_quotes(arg) + " found"};
    }
    if (parsed.has(name)) {
      return ArgError{"the argument '" + std::string(name) + "' cannot be used multiple times"};
    }
    std::string value;
    // The name is shorter only if there was an '='. "--resolve=" therefore carries an empty inline
    // value and does not take the next argument.
    const bool inline_value = name.size() < arg.size();
    if (option_def->value_name.empty()) {
      if (inline_value) {
        return ArgError{"unexpected value for '" + std::string(name) + "'"};
      }
    } else if (inline_value) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, so "--resolve --all" makes "--all" the
      // value. Advancing i keeps the loop from parsing it again.
      value = args[++i];
    } else {
      return ArgError{"a value is required for '" + std::string(name) + " " +
                      std::string(option_def->value_name) + "' but none was supplied"};
    }
    parsed.options.emplace(std::string(name), std::move(value));
  }
  if (parsed.positionals.size() < sub.positionals.size()) {
    std::string message = "the following required arguments were not provided:";
    // Positionals fill from the left, so the missing ones are the tail: context-save with one
    // argument lists only <SUMMARY>.
    for (std::size_t i = parsed.positionals.size(); i < sub.positionals.size(); ++i) {
      message += "\n  " + std::string(sub.positionals[i]);
    }
    return ArgError{message};
  }
  return parsed;
}

int run_live(std::span<const std::string> args, const RunContext& context, Io io) {
  if (args.empty()) {
    io.err << live_help();
    return exit_usage;
  }
  if (is_help(args[0])) {
    io.out << live_help();
    return exit_ok;
  }
  const Subcommand* sub = find_subcommand(args[0]);
  if (sub == nullptr) {
    io.err << usage_error(unknown_command_message(args[0]), live_usage(), "kelda live");
    return exit_usage;
  }
  const Parse parse = parse_subcommand_args(*sub, args.subspan(1));
  if (std::holds_alternative<HelpRequested>(parse)) {
    io.out << subcommand_help(*sub);
    return exit_ok;
  }
  if (const auto* error = std::get_if<ArgError>(&parse)) {
    io.err << usage_error(error->message, subcommand_usage(*sub),
                          "kelda live " + std::string(sub->name));
    return exit_usage;
  }
  // The other two alternatives have returned above, so std::get cannot throw here.
  return sub->run(std::get<ParsedArgs>(parse), context, io);
}

}  // namespace

int run_cli(std::span<const std::string> args, const RunContext& context, Io io) {
  if (args.empty()) {
    io.err << top_help();
    return exit_usage;
  }
  if (is_help(args[0])) {
    io.out << top_help();
    return exit_ok;
  }
  if (args[0] == "-V" || args[0] == "--version") {
    io.out << version_text;
    return exit_ok;
  }
  if (args[0] != "live") {
    io.err << usage_error(unknown_command_message(args[0]), top_usage(), "kelda");
    return exit_usage;
  }
  return run_live(args.subspan(1), context, io);
}

}  // namespace kelda
