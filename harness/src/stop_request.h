#pragma once
// A request from outside the run to end it early: a stop signal (SIGINT or SIGTERM; Ctrl-C,
// Ctrl-Break or a closing console on Windows). The platform reports it on a thread of its own;
// the driver acts on it.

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
  mutable std::mutex mutex_;
  std::optional<int> signal_;
  std::function<void()> wake_;
};

}  // namespace harness
