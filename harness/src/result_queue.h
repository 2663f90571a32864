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

  // Ends the current wait, or the next one, without a result: the driver has something else to
  // attend to (a stop request). Any thread.
  void wake();

  // Waits, without a limit, for the next finished case; nullopt when woken.
  std::optional<CompletedCase> pop();

  // Waits until the deadline at most; nullopt when nothing arrived by then, or when woken.
  std::optional<CompletedCase> pop_until(std::chrono::steady_clock::time_point deadline);

 private:
  // Takes the first result, or the wake-up when there is none. Under the lock.
  std::optional<CompletedCase> take();

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<CompletedCase> items_;
  bool woken_ = false;
};

}  // namespace harness
