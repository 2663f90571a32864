#pragma once
// A request from outside the run to end it early: a stop signal (one that would end the process,
// such as SIGHUP, SIGINT or SIGTERM; Ctrl-C, Ctrl-Break or a closing console on Windows). The
// platform reports it on a thread of its own; the driver acts on it.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace harness {

class StopRequest {
 public:
  // Records the first stop signal and calls the wake function, if one is set; later requests
  // change nothing. Any thread.
  void request(int signal_number);

  // The recorded signal, if a stop was requested.
  std::optional<int> signal() const;

  // What wakes the driver while it waits; called at once when a stop was already requested. An
  // empty function clears it.
  void set_wake(std::function<void()> wake);

 private:
  // The driver reads the signal a few times per case: a lock-free read. Recording it and setting
  // the wake function share the lock, so that a request never misses a wake function being set.
  static constexpr int kNone = 0;  // no signal has number 0
  std::mutex mutex_;
  std::atomic<int> signal_{kNone};
  std::function<void()> wake_;
};

}  // namespace harness
