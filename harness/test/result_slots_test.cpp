// The slots the workers of a parallel run leave their results in.

#include "result_slots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace harness {
namespace {

// Leaves a result for the slot's case from another thread, as a worker does.
void leave_from_a_worker(ResultSlots& slots, ResultSlot& slot) {
  slot.done.emplace();
  slot.done->id = slot.planned.id;
  std::thread([&] { slots.leave(slot); }).join();
}

std::size_t take_id(ResultSlots& slots) {
  const std::optional<CompletedCase> done = slots.take(std::nullopt);
  return done ? done->id : 999;
}

// More cases than slots: each result comes in the order it was left, a slot is had again once it
// is free, and the ring of results left goes round several times.
TEST(ResultSlots, ResultsComeInTheOrderLeftAndFreeSlotsAreReused) {
  ResultSlots slots(2);
  std::vector<std::size_t> taken;
  for (std::size_t round = 0; round < 3; ++round) {
    ResultSlot* first = slots.claim(2 * round);
    ResultSlot* second = slots.claim(2 * round + 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(slots.claim(99), nullptr) << "both slots are in use";
    leave_from_a_worker(slots, *second);
    leave_from_a_worker(slots, *first);
    taken.push_back(take_id(slots));
    taken.push_back(take_id(slots));
    EXPECT_EQ(slots.find(2 * round), first);
    EXPECT_FALSE(first->done) << "a result taken leaves its slot";
    slots.free(*first);
    EXPECT_EQ(slots.find(2 * round), nullptr);
    slots.free(*second);
  }
  EXPECT_EQ(taken, (std::vector<std::size_t>{1, 0, 3, 2, 5, 4}));
}

// A wake-up ends one wait without a result, after any result already left; a wait with a limit
// ends empty when nothing comes.
TEST(ResultSlots, AWakeUpEndsOneWaitAndALimitEndsAWaitEmpty) {
  ResultSlots slots(1);
  ResultSlot* slot = slots.claim(7);
  ASSERT_NE(slot, nullptr);
  leave_from_a_worker(slots, *slot);
  slots.wake();
  EXPECT_EQ(take_id(slots), 7u);
  EXPECT_FALSE(slots.take(std::nullopt));
  EXPECT_FALSE(slots.take(std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace harness
