// The growable byte buffer; portable C++, no OS calls.

#include "platform/byte_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

namespace platform {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  std::free(data_);
}

char* ByteBuffer::free_space(std::size_t wanted) {
  if (capacity_ - size_ < wanted) {
    // Doubling keeps the number of moves logarithmic; large blocks move by remapping pages, and
    // pages never written are never touched, so the memory in use stays near the content.
    std::size_t grown = capacity_ < 4096 ? 4096 : capacity_ * 2;
    if (grown < size_ + wanted) grown = size_ + wanted;
    void* moved = std::realloc(data_, grown);
    if (moved == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(moved);
    capacity_ = grown;
  }
  return data_ + size_;
}

std::span<char> ByteBuffer::spare(std::size_t least) {
  char* space = free_space(least);
  return {space, capacity_ - size_};
}

void ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(free_space(bytes.size()), bytes.data(), bytes.size());
  commit(bytes.size());
}

std::ostream& operator<<(std::ostream& out, const ByteBuffer& bytes) {
  return out << bytes.view();
}

}  // namespace platform
