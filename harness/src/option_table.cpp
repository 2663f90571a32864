/*
 * Finds options by name with a linear scan of kOptionTable, and stops the build if the time
 * options' help omits a threshold variable.
 */
#include "option_table.h"

#include "env.h"

namespace harness {
namespace {

// The time options' help names the threshold variables; keep both in step.
constexpr bool names_thresholds(std::string_view help) {
  for (std::string_view var : {kUnitTimeVar, kIntegrationTimeVar, kDocTimeVar}) {
    if (help.find(var) == std::string_view::npos) return false;
  }
  return true;
}
static_assert(names_thresholds(kReportTimeHelp) && names_thresholds(kEnsureTimeHelp));

}  // namespace

std::optional<OptionId> find_long_option(std::string_view name) {
  // A row without a long name stores an empty one, so an empty argument would otherwise match
  // unstable.
  if (name.empty()) return std::nullopt;
  for (const OptionRow& option : kOptionTable) {
    if (option.long_name == name) return option.id;
  }
  return std::nullopt;
}

std::optional<OptionId> find_short_option(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const OptionRow& option : kOptionTable) {
    if (option.short_name == name) return option.id;
  }
  return std::nullopt;
}

}  // namespace harness
