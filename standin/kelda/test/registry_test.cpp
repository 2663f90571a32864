/*
 * Checks that parse_registry tells a damaged entry from a damaged registry. A bad entry is skipped
 * with a warning and the rest is kept, while a wrong overall shape or version gives no registry
 * and an error text.
 */
#include "registry.h"

#include <gtest/gtest.h>

#include <string>

namespace kelda {
namespace {

TEST(RegistryTest, ReadsVersionTwo) {
  const RegistryRead read = parse_registry(
      R"({"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"},)"
      R"({"id":"deployah","last_active":"yesterday"},{"id":"todlando"}],"last_used":"doyle"})");
  ASSERT_TRUE(read.registry.has_value()) << read.error;
  const Registry& r = *read.registry;
  ASSERT_EQ(r.agents.size(), 3u);
  EXPECT_EQ(r.agents[0].id, "doyle");
  EXPECT_EQ(r.agents[0].last_active, parse_utc_timestamp("2026-05-10T14:00:00Z"));
  // An unreadable time and a missing one both become nullopt; the agent stays listed and no
  // warning is given.
  EXPECT_EQ(r.agents[1].last_active, std::nullopt);
  EXPECT_EQ(r.agents[2].last_active, std::nullopt);
  EXPECT_EQ(r.last_used, "doyle");
  EXPECT_TRUE(read.warnings.empty());
}

TEST(RegistryTest, SkipsUnsafeAndRepeatedIdsWithWarnings) {
  const RegistryRead read = parse_registry(
      R"({"version":2,"ids":[{"id":"../etc"},{"id":"ok"},{"id":7},"bare",{"id":"ok"}]})");
  ASSERT_TRUE(read.registry.has_value());
  ASSERT_EQ(read.registry->agents.size(), 1u);
  EXPECT_EQ(read.registry->agents[0].id, "ok");
  // One warning for each dropped entry: the path, the numeric id, the bare string and the second
  // "ok".
  EXPECT_EQ(read.warnings.size(), 4u);
}

TEST(RegistryTest, RefusesWhatIsNotAVersionTwoRegistry) {
  // The version must be the number 2, not the text "2", and ids must be present and an array.
  for (const char* text :
       {"", "{", "[]", R"({"ids":[]})", R"({"version":1,"ids":[]})", R"({"version":"2","ids":[]})",
        R"({"version":2})", R"({"version":2,"ids":{}})"}) {
    const RegistryRead read = parse_registry(text);
    EXPECT_FALSE(read.registry.has_value()) << text;
    EXPECT_FALSE(read.error.empty()) << text;
  }
}

}  // namespace
}  // namespace kelda
