/*
 * Checks how the data directory is chosen from two values: the first wins as it stands, the second
 * gets .vyx appended, and null or empty counts as unset.
 */
#include "data_paths.h"

#include <gtest/gtest.h>

namespace kelda {
namespace {

TEST(DataPathsTest, DataDirPrefersVyxHomeThenHome) {
  EXPECT_EQ(data_dir_from("/v", "/h"), fs::path("/v"));
  EXPECT_EQ(data_dir_from("", "/h"), fs::path("/h") / ".vyx");
  EXPECT_EQ(data_dir_from(nullptr, "/h"), fs::path("/h") / ".vyx");
  EXPECT_EQ(data_dir_from(nullptr, ""), std::nullopt);
  EXPECT_EQ(data_dir_from(nullptr, nullptr), std::nullopt);
}

}  // namespace
}  // namespace kelda
