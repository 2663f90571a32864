// Signals on POSIX: what the process does with SIGPIPE, SIGINT and SIGTERM. Only POSIX code
// belongs here; platform/windows/ mirrors it with console control events.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/platform.h"

namespace platform {
namespace {

// The write end of the pipe the stop-signal handler reports to; -1 until watch_stop_signals.
std::atomic<int> stop_pipe_write{-1};

extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  const int fd = stop_pipe_write.load();
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved_errno;
}

}  // namespace

void prepare_process() {
  ::signal(SIGPIPE, SIG_IGN);
}

void watch_stop_signals(std::function<void(int)> on_stop) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::system_category(), "cannot watch for stop signals");
  stop_pipe_write.store(ends[1]);
  // The watcher reports the first signal and then swallows the rest for the life of the process.
  std::thread([read_end = ends[0], on_stop = std::move(on_stop)] {
    bool reported = false;
    for (;;) {
      unsigned char byte = 0;
      const ssize_t n = ::read(read_end, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      if (!reported) {
        reported = true;
        on_stop(byte);
      }
    }
  }).detach();
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

void end_as_signal(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  sigset_t just_this;
  ::sigemptyset(&just_this);
  ::sigaddset(&just_this, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);
  // Only reached when the signal does not end a process by default.
  ::_exit(128 + signal_number);
}

}  // namespace platform
