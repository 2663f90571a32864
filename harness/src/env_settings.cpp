#include "env_settings.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>

#include "fatal.h"
#include "text/text.h"

namespace harness {
namespace {

// Execution times are measured in nanoseconds; a threshold beyond that range could never be
// reached, and converting it would overflow.
constexpr std::uint64_t kLongestMillis = static_cast<std::uint64_t>(
    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds::max()).count());

std::chrono::milliseconds to_millis(std::uint64_t count) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(count, kLongestMillis)));
}

std::uint64_t duration_part(const char* var, std::string_view part) {
  const auto parsed = text::parse_u64(part);
  if (const auto* value = std::get_if<std::uint64_t>(&parsed)) return *value;
  throw FatalError("Duration value in variable " + std::string(var) +
                   " is expected to be a number, but got " + std::string(part));
}

}  // namespace

bool switch_setting(const EnvReader& env, const char* var) {
  const std::optional<std::string> value = env(var);
  return value && *value != "0";
}

std::optional<std::uint64_t> shuffle_seed_setting(const EnvReader& env) {
  const std::optional<std::string> value = env(kShuffleSeedVar);
  if (!value) return std::nullopt;
  const auto parsed = text::parse_u64(*value);
  if (const auto* seed = std::get_if<std::uint64_t>(&parsed)) return *seed;
  throw FatalError(std::string(kShuffleSeedVar) + " is `" + *value + "`, should be a number.");
}

std::optional<std::size_t> worker_count_setting(const EnvReader& env) {
  const std::optional<std::string> value = env(kTestThreadsVar);
  if (!value) return std::nullopt;
  const auto parsed = text::parse_usize(*value);
  const auto* count = std::get_if<std::size_t>(&parsed);
  if (count && *count > 0) return *count;
  throw FatalError(std::string(kTestThreadsVar) + " is `" + *value +
                   "`, should be a positive integer.");
}

KindThresholds threshold_setting(const EnvReader& env, const char* var, KindThresholds fallback) {
  const std::optional<std::string> value = env(var);
  if (!value) return fallback;
  const std::size_t comma = value->find(',');
  if (comma == std::string::npos) {
    throw FatalError("Duration variable " + std::string(var) +
                     " expected to have 2 numbers separated by comma, but got " + *value);
  }
  const std::string_view whole(*value);
  const std::uint64_t warn = duration_part(var, whole.substr(0, comma));
  const std::uint64_t critical = duration_part(var, whole.substr(comma + 1));
  // Compared before capping, so that two huge values keep their order.
  if (critical < warn) {
    throw FatalError("Test execution warn time should be less or equal to the critical time");
  }
  return {to_millis(warn), to_millis(critical)};
}

}  // namespace harness
