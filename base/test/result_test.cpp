/*
 * Exercises both sides of Result, with half() supplying a success and a failure for one test and
 * directly built values for the others.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

base::Result<int, std::string> half(int n) {
  if (n % 2 != 0) return base::fail("odd: " + std::to_string(n));
  return n / 2;
}

TEST(Result, HoldsValueOrReason) {
  const auto ok = half(8);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 4);
  EXPECT_EQ(ok.value_or(-1), 4);

  const auto bad = half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "odd: 3");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, SameTypeOnBothSidesStaysDistinct) {
  const base::Result<std::string, std::string> value = std::string("text");
  const base::Result<std::string, std::string> reason = base::fail(std::string("text"));
  EXPECT_TRUE(value.has_value());
  EXPECT_FALSE(reason.has_value());
  // Comparison checks which side is held before its content, so equal texts on opposite sides
  // still differ.
  EXPECT_NE(value, reason);
}

TEST(Result, MovesOutOnlyTypes) {
  base::Result<std::unique_ptr<int>, int> held = std::make_unique<int>(7);
  // Moving held selects the rvalue value(), which lets the move-only pointer be taken out.
  std::unique_ptr<int> taken = std::move(held).value();
  EXPECT_EQ(*taken, 7);
}

TEST(Result, VoidCarriesOnlyTheReason) {
  const base::Result<void, int> ok;
  const base::Result<void, int> bad = base::fail(5);
  EXPECT_TRUE(ok);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), 5);
}

}  // namespace
