// Opening the report sink: which colour back-end serves this process.

#include "platform/platform.h"
#include "terminal/backends.h"

namespace harness {
namespace terminal {

std::unique_ptr<ReportSink> open_report_sink(bool use_colour, const EnvReader& env, Output out,
                                             ConsoleAccess console) {
  // Without colour nothing is looked up: a description file is never opened, not even one that
  // would block or fail.
  if (!use_colour) return make_plain_sink(std::move(out));
  // Without TERM only the console is considered, even under mintty.
  if (env("TERM")) {
    if (std::optional<TerminalDescription> description = find_description(env)) {
      return make_description_sink(std::move(out), std::move(*description));
    }
    if (env("MSYSCON") == "mintty.exe") {
      return make_description_sink(std::move(out), cygwin_description());
    }
  }
  return make_console_sink(std::move(out), std::move(console));
}

}  // namespace terminal

std::unique_ptr<ReportSink> open_report_sink(bool use_colour) {
  return terminal::open_report_sink(
      use_colour, [](const std::string& name) { return platform::env_var(name); },
      terminal::stdout_output(), terminal::stdout_console());
}

}  // namespace harness
