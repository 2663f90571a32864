#include "stop_request.h"

#include <utility>

namespace harness {

void StopRequest::request(int signal_number) {
  std::function<void()> wake;
  {
    const std::lock_guard lock(mutex_);
    if (signal_.load() != kNone) return;
    signal_.store(signal_number);
    wake = wake_;
  }
  // Outside the lock: the wake function takes the lock of what the driver waits on.
  if (wake) wake();
}

std::optional<int> StopRequest::signal() const {
  const int signal_number = signal_.load();
  if (signal_number == kNone) return std::nullopt;
  return signal_number;
}

void StopRequest::set_wake(std::function<void()> wake) {
  bool requested = false;
  {
    const std::lock_guard lock(mutex_);
    wake_ = wake;
    requested = signal_.load() != kNone;
  }
  if (requested && wake) wake();
}

}  // namespace harness
