#pragma once
// Settings read from the environment, as plain tables: one row per variable, naming what it takes
// and does. A program reads its tables once, at its start, into a snapshot that everything after
// reads; a value that is not valid text is dealt with there, by its row. The harness's rows are
// listed here; a client keeps its own rows in a table of the same kind and reads them the same way.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace harness {

// What a value that is not valid text (platform::NotText) counts as.
enum class NotTextRule {
  absent,  // as if the variable were unset
  error,   // a mistake: the process ends with status 101 and a line naming the variable
};

struct SettingRow {
  std::string_view name;
  std::string_view values;  // what it takes
  std::string_view effect;  // what it does
  std::string_view owner;   // the part that reads it
  NotTextRule not_text;
};

// The harness's rows: its own settings, the sharding protocol of test runners, the report
// variables and the terminal's.
std::span<const SettingRow> harness_settings();

// Reads one variable as the OS holds it: platform::read_env, or a test's own environment.
using EnvLookup = std::function<base::Result<std::optional<std::string>, platform::NotText>(
    const std::string& name)>;

// The variables of a table as they were read: a value, or nullopt when unset (or not text under
// the absent rule). Reading a name that no row of the table names throws std::logic_error, so a
// variable cannot be read without a row.
class EnvSnapshot {
 public:
  using Values = std::vector<std::pair<std::string, std::optional<std::string>>>;
  explicit EnvSnapshot(Values values) : values_(std::move(values)) {}

  std::optional<std::string> operator()(const std::string& name) const;

 private:
  Values values_;
};

// Reads the variable of every row once. The failure, for the first row under the error rule
// whose value is not valid text: "<NAME> is set but its value is not valid text".
base::Result<EnvSnapshot, std::string> read_environment(std::span<const SettingRow> rows,
                                                        const EnvLookup& lookup);

}  // namespace harness
