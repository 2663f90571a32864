#include "stop_request.h"

#include <utility>

namespace harness {

void StopRequest::request(int signal_number) {
  std::function<void()> wake;
  {
    const std::lock_guard lock(mutex_);
    if (signal_) return;
    signal_ = signal_number;
    wake = wake_;
  }
  // Outside the lock: the wake function takes the lock of what the driver waits on.
  if (wake) wake();
}

std::optional<int> StopRequest::signal() const {
  const std::lock_guard lock(mutex_);
  return signal_;
}

void StopRequest::set_wake(std::function<void()> wake) {
  bool requested = false;
  {
    const std::lock_guard lock(mutex_);
    wake_ = wake;
    requested = signal_.has_value();
  }
  if (requested && wake) wake();
}

}  // namespace harness
