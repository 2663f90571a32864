#pragma once
// The one queue through which worker threads hand finished cases to the driver.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "case_runner.h"

namespace harness {

class ResultQueue {
 public:
  void push(CompletedCase done);

  // Waits, without a limit, for the next finished case.
  CompletedCase pop();

  // Waits until the deadline at most; nullopt when nothing arrived by then.
  std::optional<CompletedCase> pop_until(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<CompletedCase> items_;
};

}  // namespace harness
