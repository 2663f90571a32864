#include "platform/byte_buffer.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace {

// Writes `count` bytes of a repeating pattern into the buffer's spare room and commits them.
void fill(platform::ByteBuffer& buffer, std::size_t count, std::string& expected) {
  const std::span<char> room = buffer.spare(count);
  ASSERT_GE(room.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    room[i] = static_cast<char>('a' + expected.size() % 26);
    expected += room[i];
  }
  buffer.commit(count);
}

TEST(ByteBuffer, SpareHandsOutTheFreeRoomAndGrowsOnlyWhenTooLittleIsLeft) {
  platform::ByteBuffer buffer;
  std::string expected;
  const std::span<char> first = buffer.spare(4096);
  ASSERT_GE(first.size(), 4096u);
  fill(buffer, 17, expected);

  // Enough room left: the same block, all of its free room, nothing moved.
  const std::size_t capacity = buffer.capacity();
  const std::span<char> again = buffer.spare(1024);
  EXPECT_EQ(again.data(), first.data() + 17);
  EXPECT_EQ(again.size(), capacity - 17);
  EXPECT_EQ(buffer.capacity(), capacity);

  // Too little left: grown, with the content kept and at least the asked room after it.
  fill(buffer, capacity - 17 - 100, expected);
  const std::span<char> grown = buffer.spare(1024);
  EXPECT_GT(buffer.capacity(), capacity);
  EXPECT_GE(grown.size(), 1024u);
  EXPECT_EQ(grown.data(), buffer.data() + buffer.size());
  EXPECT_EQ(buffer.view(), expected);
}

}  // namespace
