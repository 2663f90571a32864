#pragma once
// The grammar of the harness's command line: splits the arguments into option occurrences and
// free arguments, without judging any value.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "option_table.h"

namespace harness {

struct ScannedArgs {
  // Per option row, the values of its occurrences in command-line order (empty for a flag).
  std::array<std::vector<std::string>, kOptionTable.size()> occurrences;
  std::vector<std::string> free;  // the filters, in command-line order

  bool given(OptionId id) const { return !of(id).empty(); }
  const std::vector<std::string>& of(OptionId id) const {
    return occurrences[static_cast<std::size_t>(id)];
  }
  // The value of an option that takes one and may be given once.
  std::optional<std::string> value(OptionId id) const {
    if (!given(id)) return std::nullopt;
    return of(id).front();
  }
};

// Scans the arguments after the program's name, left to right. The error text is the first
// grammar error met: an unknown option, a missing value, or a value attached to a flag.
base::Result<ScannedArgs, std::string> scan_arguments(std::span<const std::string> args);

// Fails with the error for the first option (in table order) that is given more than once though
// it may not be.
base::Result<void, std::string> check_repeats(const ScannedArgs& scanned);

}  // namespace harness
