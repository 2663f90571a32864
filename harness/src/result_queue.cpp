#include "result_queue.h"

namespace harness {

void ResultQueue::push(CompletedCase done) {
  {
    const std::lock_guard lock(mutex_);
    items_.push_back(std::move(done));
  }
  arrived_.notify_one();
}

CompletedCase ResultQueue::pop() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [this] { return !items_.empty(); });
  CompletedCase done = std::move(items_.front());
  items_.pop_front();
  return done;
}

std::optional<CompletedCase> ResultQueue::pop_until(
    std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_until(lock, deadline, [this] { return !items_.empty(); })) {
    return std::nullopt;
  }
  CompletedCase done = std::move(items_.front());
  items_.pop_front();
  return done;
}

}  // namespace harness
