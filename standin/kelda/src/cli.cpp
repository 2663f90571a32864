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

Parse parse_subcommand_args(const SubcommandSpec& spec, std::span<const std::string> args) {
  ParsedArgs parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || !looks_like_option(arg)) {
      if (parsed.positionals.size() == spec.positionals.size()) {
        return ArgError{"unexpected argument " + in_quotes(arg) + " found"};
      }
      parsed.positionals.push_back(arg);
      continue;
    }
    if (is_help(arg)) return HelpRequested{};
    const std::string_view name = std::string_view(arg).substr(0, arg.find('='));
    const auto spec_option = std::find_if(spec.options.begin(), spec.options.end(),
                                          [&](const OptionSpec& o) { return o.name == name; });
    if (spec_option == spec.options.end()) {
      return ArgError{"unexpected argument " + in_quotes(arg) + " found"};
    }
    if (parsed.has(name)) {
      return ArgError{"the argument '" + std::string(name) + "' cannot be used multiple times"};
    }
    std::string value;
    const bool inline_value = name.size() < arg.size();
    if (spec_option->value_name.empty()) {
      if (inline_value) {
        return ArgError{"unexpected value for '" + std::string(name) + "'"};
      }
    } else if (inline_value) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return ArgError{"a value is required for '" + std::string(name) + " " +
                      std::string(spec_option->value_name) + "' but none was supplied"};
    }
    parsed.options.emplace(std::string(name), std::move(value));
  }
  if (parsed.positionals.size() < spec.positionals.size()) {
    std::string message = "the following required arguments were not provided:";
    for (std::size_t i = parsed.positionals.size(); i < spec.positionals.size(); ++i) {
      message += "\n  " + std::string(spec.positionals[i]);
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
  const SubcommandSpec* spec = find_subcommand(args[0]);
  if (spec == nullptr) {
    io.err << usage_error(unknown_command_message(args[0]), live_usage(), "kelda live");
    return exit_usage;
  }
  const Parse parse = parse_subcommand_args(*spec, args.subspan(1));
  if (std::holds_alternative<HelpRequested>(parse)) {
    io.out << subcommand_help(*spec);
    return exit_ok;
  }
  if (const auto* error = std::get_if<ArgError>(&parse)) {
    io.err << usage_error(error->message, subcommand_usage(*spec),
                          "kelda live " + std::string(spec->name));
    return exit_usage;
  }
  return spec->run(std::get<ParsedArgs>(parse), context, io);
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
