// The command line and the environment settings: any arguments and any variable values either
// parse, show the help, or give a usage error or the fatal error of a malformed setting.
// Input: NUL-separated fields; fields of the form "=NAME=VALUE" are environment variables, the
// others are arguments after the program's name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "parse_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args{"golden_live"};
  std::map<std::string, std::string, std::less<>> env;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    const std::string_view field = input.substr(start, end - start);
    if (field.size() > 1 && field.front() == '=' && field.find('=', 1) != std::string_view::npos) {
      const std::size_t equals = field.find('=', 1);
      env[std::string(field.substr(1, equals - 1))] = std::string(field.substr(equals + 1));
    } else {
      args.emplace_back(field);
    }
    start = end + 1;
  }
  const harness::EnvReader reader = [&env](const std::string& name) -> std::optional<std::string> {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
  std::string help;
  const harness::ParseOutcome outcome =
      harness::parse_options(args, reader, [&help](std::string_view text) { help += text; });
  if (!outcome) {
    if (outcome.error().message.empty()) __builtin_trap();  // every refusal says why
  } else if (const auto* options = std::get_if<harness::RunOptions>(&*outcome)) {
    const auto workers = harness::worker_count(*options, reader);
    if (!workers && workers.error().empty()) __builtin_trap();
  }
  return 0;
}
