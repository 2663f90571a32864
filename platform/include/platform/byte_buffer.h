#pragma once
// A growable block of bytes that a reader fills in place: it hands out the free space at its end
// and is told how much of it was written. Growth goes through realloc, which can move a large
// block by remapping its pages instead of copying them.

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string_view>

namespace platform {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::string_view bytes) { append(bytes); }
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }

  // At least `wanted` writable bytes after the current end; throws std::bad_alloc when there is
  // no memory. The returned space stays valid until the next call that grows the buffer.
  char* free_space(std::size_t wanted);
  // All the free space after the current end, grown first when less than `least` is free: a
  // reader fills what is there instead of moving the content for room it may never use.
  std::span<char> spare(std::size_t least);
  // Counts `count` bytes written into the space free_space or spare handed out as content.
  void commit(std::size_t count) { size_ += count; }
  void append(std::string_view bytes);
  void clear() { size_ = 0; }

  friend bool operator==(const ByteBuffer& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const ByteBuffer& bytes);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace platform
