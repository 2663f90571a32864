// Signals on POSIX: what the process does with SIGPIPE and with the signals that would end it.
// Only POSIX code belongs here; platform/windows/ mirrors it with console control events.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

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

// The signals whose default action ends the process and that come from outside it: a user, a
// closed terminal, a timer or a resource limit. The signals of a fault in the process itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS) keep their default: after one of
// those the process cannot be trusted to end its run. SIGPIPE is ignored (prepare_process).
std::vector<int> stop_signals() {
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU, SIGXFSZ};
  for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt) signals.push_back(rt);
  return signals;
}

}  // namespace

void prepare_process() {
  ::signal(SIGPIPE, SIG_IGN);
  // Descendants whose parent ends (a daemon that left its process group or session) become
  // children of this process instead of init's, so that an early end still finds them.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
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
  for (const int signal_number : stop_signals()) {
    // A signal ignored from the start (nohup, a background job of a shell) stays ignored, and
    // one that already has a handler (a profiler's, a sanitizer's) keeps it.
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 ||
        (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    ::sigaction(signal_number, &action, nullptr);
  }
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
