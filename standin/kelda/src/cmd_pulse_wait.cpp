// `pulse-wait <SECONDS>`: validates the period between two pulses. The stand-in only reports
// the period; it never sleeps, so callers are not held up.

#include <charconv>

#include "agent_id.h"
#include "commands.h"
#include "usage.h"

namespace kelda {
namespace {

constexpr long long min_pulse_seconds = 60;

}  // namespace

int run_pulse_wait(const ParsedArgs& args, const RunContext&, Io io) {
  const std::string& text = args.positionals.at(0);
  long long seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc{} || end != text.data() + text.size()) {
    io.err << usage_error("invalid value '" + printable(text) +
                              "' for '<SECONDS>': expected a whole number of seconds",
                          subcommand_usage(*find_subcommand("pulse-wait")),
                          "kelda live pulse-wait");
    return exit_usage;
  }
  if (seconds < min_pulse_seconds) {
    io.err << "Minimum pulse period is 60 seconds (got " << seconds << ").\n";
    return exit_failure;
  }
  io.out << "Next pulse in " << seconds << " seconds.\n";
  return exit_ok;
}

}  // namespace kelda
