/*
 * Turns environment variables into typed settings in two stages. read_environment looks up every
 * variable named by the settings rows once and keeps the answers in an EnvSnapshot; the setting
 * functions then ask an EnvReader, which the entry makes from that snapshot, and parse the text
 * they get. Except for the switches, which accept whatever text is there, a setting has three
 * outcomes: absent, a checked value, or a failure carrying the user's message. Nothing here prints
 * or ends the run; the caller decides what a failure means.
 */
#include "env_settings.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#include "errors.h"
#include "text/text.h"

namespace harness {
namespace {

// Execution times are measured in nanoseconds; a threshold beyond that range could never be
// reached, and converting it would overflow.
constexpr std::uint64_t kLongestMillis = static_cast<std::uint64_t>(
    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds::max()).count());

// The cap comes before the cast, so the count fits the signed type: 10,000,000,000,000 ms becomes
// 9,223,372,036,854 ms, the most whole milliseconds that 64-bit nanoseconds hold.
std::chrono::milliseconds to_millis(std::uint64_t count) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(count, kLongestMillis)));
}

Setting<std::uint64_t> duration_part(const char* var, std::string_view part) {
  const auto parsed = text::parse_u64(part);
  if (parsed) return *parsed;
  return base::fail("Duration value in variable " + std::string(var) +
                    " is expected to be a number, but got " + std::string(part));
}

}  // namespace

std::span<const SettingRow> harness_settings() {
  return kHarnessSettings;
}

std::optional<std::string> EnvSnapshot::operator()(const std::string& name) const {
  for (const auto& [known, value] : values_) {
    if (known == name) return value;
  }
  // Unset variables have an entry too, so getting here means the name has no row. A newly read
  // variable needs one, or its first read throws instead of looking unset.
  throw std::logic_error(name + " is read, but no settings row names it");
}

base::Result<EnvSnapshot, std::string> read_environment(std::span<const SettingRow> rows,
                                                        const EnvLookup& lookup) {
  EnvSnapshot::Values values;
  values.reserve(rows.size());
  for (const SettingRow& row : rows) {
    const std::string name(row.name);
    auto value = lookup(name);
    // An empty outer result means text that is not valid; an unset variable is a successful lookup
    // holding nullopt. Rows with another rule let invalid text pass, and it is stored below as if
    // unset.
    if (!value && row.not_text == NotTextRule::error) {
      return base::fail(name + " is set but its value is not valid text");
    }
    values.emplace_back(name, value ? std::move(*value) : std::nullopt);
  }
  return EnvSnapshot(std::move(values));
}

// Only the exact text "0" turns a switch off; "00" or "false" leaves it on.
bool switch_setting(const EnvReader& env, const char* var) {
  const std::optional<std::string> value = env(var);
  return value && *value != "0";
}

Setting<std::optional<std::uint64_t>> shuffle_seed_setting(const EnvReader& env) {
  const std::optional<std::string> value = env(kShuffleSeedVar);
  if (!value) return std::optional<std::uint64_t>();
  const auto parsed = text::parse_u64(*value);
  if (parsed) return std::optional(*parsed);
  return base::fail(std::string(kShuffleSeedVar) + " is `" + *value + "`, should be a number.");
}

Setting<std::optional<std::size_t>> worker_count_setting(const EnvReader& env) {
  const std::optional<std::string> value = env(kTestThreadsVar);
  if (!value) return std::optional<std::size_t>();
  const auto parsed = text::parse_usize(*value);
  // Zero parses as a number but is refused with the same message as malformed text.
  if (parsed && *parsed > 0) return std::optional(*parsed);
  return base::fail(std::string(kTestThreadsVar) + " is `" + *value +
                    "`, should be a positive integer.");
}

Setting<std::optional<Shard>> shard_setting(const EnvReader& env) {
  const std::optional<std::string> total_text = env(kTotalShardsVar);
  const std::optional<std::string> index_text = env(kShardIndexVar);
  if (!total_text && !index_text) return std::optional<Shard>();
  if (!total_text || !index_text) {
    // The missing variable is named first, then the one that is set.
    return base::fail(std::string(total_text ? kShardIndexVar : kTotalShardsVar) +
                      " is not set, but " + (total_text ? kTotalShardsVar : kShardIndexVar) +
                      " is; set both to run one shard, or neither.");
  }
  const auto total = text::parse_usize(*total_text);
  if (!total || *total == 0) {
    return base::fail(std::string(kTotalShardsVar) + " is `" + *total_text +
                      "`, should be a positive integer.");
  }
  const auto index = text::parse_usize(*index_text);
  if (!index) {
    return base::fail(std::string(kShardIndexVar) + " is `" + *index_text +
                      "`, should be a number.");
  }
  // Indexes count from 0: with a total of 3, index 2 is the last accepted and 3 fails.
  if (*index >= *total) {
    return base::fail(std::string(kShardIndexVar) + " is `" + *index_text +
                      "`, should be less than " + kTotalShardsVar + " (" + *total_text + ").");
  }
  return std::optional(Shard{*index, *total});
}

Setting<KindThresholds> threshold_setting(const EnvReader& env, const char* var,
                                          KindThresholds fallback) {
  const std::optional<std::string> value = env(var);
  if (!value) return fallback;
  // The first comma splits, so "1,2,3" gives the parts "1" and "2,3".
  const std::size_t comma = value->find(',');
  if (comma == std::string::npos) {
    return base::fail("Duration variable " + std::string(var) +
                      " expected to have 2 numbers separated by comma, but got " + *value);
  }
  const std::string_view whole(*value);
  const auto warn = duration_part(var, whole.substr(0, comma));
  if (!warn) return base::fail(warn.error());
  const auto critical = duration_part(var, whole.substr(comma + 1));
  if (!critical) return base::fail(critical.error());
  // Compared before capping, so that two huge values keep their order.
  if (*critical < *warn) {
    return base::fail(
        std::string("Test execution warn time should be less or equal to the critical time"));
  }
  // Capping cannot reverse the order checked above; at most it makes the two thresholds equal.
  return KindThresholds{to_millis(*warn), to_millis(*critical)};
}

}  // namespace harness
