// Reading a table of settings once: each row's value, the rule for a value that is not valid
// text, and a read of a variable that no row names.

#include "harness/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <stdexcept>
#include <string>

namespace harness {
namespace {

constexpr std::array<SettingRow, 3> kRows{{
    {"LENIENT", "any", "counts as unset when not text", "test", NotTextRule::absent},
    {"STRICT", "any", "an error when not text", "test", NotTextRule::error},
    {"OTHER", "any", "the same", "test", NotTextRule::error},
}};

// nullopt in the map: set, but not valid text.
EnvLookup lookup_in(std::map<std::string, std::optional<std::string>> env) {
  return
      [env = std::move(env)](
          const std::string& name) -> base::Result<std::optional<std::string>, platform::NotText> {
        const auto found = env.find(name);
        if (found == env.end()) return std::optional<std::string>();
        if (!found->second) return base::fail(platform::NotText{});
        return found->second;
      };
}

TEST(ReadEnvironment, KeepsEachRowsValueAndCountsNotTextAsUnsetUnderTheAbsentRule) {
  const auto read =
      read_environment(kRows, lookup_in({{"LENIENT", std::nullopt}, {"STRICT", ""}, {"X", "x"}}));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)("LENIENT"), std::nullopt);
  EXPECT_EQ((*read)("STRICT"), "");
  EXPECT_EQ((*read)("OTHER"), std::nullopt);
  // Only the rows' variables are read, and only they can be asked for.
  EXPECT_THROW((void)(*read)("X"), std::logic_error);
}

TEST(ReadEnvironment, NotTextUnderTheErrorRuleFailsNamingTheFirstSuchVariable) {
  const auto read = read_environment(
      kRows, lookup_in({{"LENIENT", "ok"}, {"STRICT", std::nullopt}, {"OTHER", std::nullopt}}));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "STRICT is set but its value is not valid text");
}

}  // namespace
}  // namespace harness
