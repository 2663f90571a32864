// How children start and how a run ends early: signal dispositions the children get, ending every
// child with what it started, and the stop-signal watch. Each early end runs in a child process of
// its own (a death test), since it changes the whole process for good.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

#ifndef _WIN32
platform::Finished shell(const std::string& script) {
  return platform::run_captured({"/bin/sh", {"-c", script}, {}, std::nullopt});
}

TEST(ChildStart, SignalsAreAtTheirDefaultsAndNoneIsBlocked) {
  // The harness ignores SIGPIPE for itself; a pipeline in the child must not see that.
  platform::prepare_process();
  sigset_t term;
  ::sigemptyset(&term);
  ::sigaddset(&term, SIGTERM);
  sigset_t old;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &old), 0);

  const platform::Finished pipeline = shell("yes | head -n 1");
  const platform::Finished self_term = shell("kill -TERM $$; echo survived");

  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &old, nullptr), 0);
  EXPECT_EQ(pipeline.out, "y\n");
  EXPECT_EQ(pipeline.err, "");
  EXPECT_EQ(pipeline.exit_code, 0);
  EXPECT_EQ(self_term.out, "");
  EXPECT_EQ(self_term.exit_code, -1);
  // A child killed by a signal of its own ended by itself, as far as the caller is concerned.
  EXPECT_FALSE(pipeline.ended_early);
  EXPECT_FALSE(self_term.ended_early);
}

// Whether a process of that id exists, as a zombie too.
bool exists(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Whether the process runs (exists, and is no zombie), allowing a killed one up to two seconds
// to go: a kill is delivered, not done, when kill() returns.
bool still_runs(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    const std::string stat =
        platform::read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.size() < name_end + 3 || stat[name_end + 2] == 'Z') {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A child still running at its deadline is ended with what it started, in its process group and
// out of it (a session of its own), and what it wrote until then is kept. Nothing else of the
// process changes: a later run is started as usual.
TEST(Deadline, EndsTheChildAndEverythingBelowItAndKeepsWhatItWrote) {
  const platform::TempDir dir = *platform::TempDir::create("platform_test-");
  const std::string noted = dir.join("left");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  const platform::Finished ended =
      platform::run_captured({"/bin/sh",
                              {"-c", "echo out; echo err >&2; setsid sleep 600 & echo $! > " +
                                         noted + "; sleep 600 & sleep 600"},
                              {},
                              std::nullopt},
                             deadline);
  EXPECT_TRUE(ended.timed_out);
  EXPECT_TRUE(ended.ended_early);
  EXPECT_EQ(ended.exit_code, -1);
  EXPECT_EQ(ended.out.view(), "out\n");
  EXPECT_EQ(ended.err.view(), "err\n");
  const std::string left = platform::read_file(noted).value_or("");
  ASSERT_FALSE(left.empty());
  EXPECT_FALSE(still_runs(static_cast<pid_t>(std::stol(left))));

  const platform::Finished later = shell("echo later");
  EXPECT_FALSE(later.timed_out);
  EXPECT_FALSE(later.ended_early);
  EXPECT_EQ(later.out.view(), "later\n");
}

// The subreaper in a run that goes on: a process in a session of its own outlives the child that
// started it and becomes a child of this process; once it has ended, the next run reaps it.
TEST(ChildStart, AnOrphanThatEndsIsReapedByTheNextRun) {
  EXPECT_EXIT(
      {
        platform::prepare_process();
        platform::TempDir dir = *platform::TempDir::create("platform_test-");
        const std::string fifo = dir.join("fifo");
        if (::mkfifo(fifo.c_str(), 0600) != 0) std::_Exit(2);
        // The orphan waits for the FIFO to be written.
        const platform::Finished started =
            shell("setsid sh -c 'read x < " + fifo + "' >/dev/null 2>&1 & echo $!");
        const pid_t orphan = static_cast<pid_t>(std::stol(std::string(started.out.view())));
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ::close(writer);
        // Waits for its end without reaping it: possible only as its parent.
        siginfo_t info{};
        const bool adopted =
            ::waitid(P_PID, static_cast<id_t>(orphan), &info, WEXITED | WNOWAIT) == 0 &&
            exists(orphan);
        (void)shell("true");
        const bool reaped = !exists(orphan);
        std::fprintf(stderr, "adopted %d, reaped %d\n", adopted, reaped);
        (void)dir.remove();  // _Exit runs no destructor
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "adopted 1, reaped 1");
}

TEST(EarlyEnd, EndAllChildrenEndsRunningChildrenTheirDescendantsAndLaterOnes) {
  EXPECT_EXIT(
      {
        // The background sleep keeps the pipes open: only ending the whole group lets the
        // capture finish.
        platform::Finished running;
        std::thread runner([&] { running = shell("sleep 600 & sleep 600; echo never"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        platform::end_all_children();
        runner.join();
        const platform::Finished later = shell("echo started");
        const bool ok = running.exit_code == -1 && running.out.empty() && running.ended_early &&
                        later.exit_code == -1 && later.out.empty() && later.ended_early;
        std::fprintf(stderr, ok ? "all ended\n" : "not ended\n");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "all ended");
}

// A child that finished by itself but left a process in a session of its own holding its output
// open: the early end ends that process too (it is out of the child's process group), which ends
// the capture, and reaps it.
TEST(EarlyEnd, EndAllChildrenEndsADescendantThatLeftTheSession) {
  EXPECT_EXIT(
      {
        platform::prepare_process();
        platform::TempDir dir = *platform::TempDir::create("platform_test-");
        const std::string noted = dir.join("daemon");
        platform::Finished held;
        std::thread runner([&] {
          held = shell("setsid sleep 600 & echo $! > " + noted + ".part; mv " + noted + ".part " +
                       noted);
        });
        // Only a guard against a hang: the shell notes the id at once.
        std::string id;
        for (int i = 0; i < 1000 && id.empty(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          id = platform::read_file(noted).value_or("");
        }
        const pid_t daemon = static_cast<pid_t>(std::stol(id));
        platform::end_all_children();
        runner.join();
        std::fprintf(stderr,
                     held.ended_early && !exists(daemon) ? "daemon ended\n" : "daemon not ended\n");
        (void)dir.remove();  // _Exit runs no destructor
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "daemon ended");
}

TEST(EarlyEnd, AStopSignalIsReportedOnceAndEndAsSignalEndsTheProcessByIt) {
  EXPECT_EXIT(
      {
        std::mutex mutex;
        std::condition_variable reported;
        std::vector<int> signals;
        platform::watch_stop_signals([&](int signal_number) {
          const std::lock_guard lock(mutex);
          signals.push_back(signal_number);
          reported.notify_all();
        });
        ::raise(SIGTERM);
        ::raise(SIGINT);  // later ones are swallowed
        std::unique_lock lock(mutex);
        reported.wait(lock, [&] { return !signals.empty(); });
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lock.lock();
        std::fprintf(stderr, "stopped by %d, %zu report(s)\n", signals.front(), signals.size());
        std::fflush(stderr);
        platform::end_as_signal(signals.front());
      },
      testing::KilledBySignal(SIGTERM),
      "stopped by " + std::to_string(SIGTERM) + ", 1 report\\(s\\)");
}

// Watches the stop signals with SIGPWR ignored beforehand, raises SIGPWR and then the given
// signal, and ends by the signal that was reported.
[[noreturn]] void stop_by(int signal_number) {
  // SIGQUIT and SIGXCPU would leave a core file.
  const rlimit no_core{};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::signal(SIGPWR, SIG_IGN);
  std::mutex mutex;
  std::condition_variable reported;
  int first = 0;
  platform::watch_stop_signals([&](int number) {
    const std::lock_guard lock(mutex);
    first = number;
    reported.notify_all();
  });
  ::raise(SIGPWR);
  ::raise(signal_number);
  std::unique_lock lock(mutex);
  reported.wait(lock, [&] { return first != 0; });
  std::fprintf(stderr, "stopped by %d\n", first);
  std::fflush(stderr);
  platform::end_as_signal(first);
}

// Every signal that would end the process from outside is a stop request, and the process then
// ends by it; one that was ignored from the start stays ignored.
TEST(EarlyEnd, EverySignalThatWouldEndTheProcessIsAStopRequest) {
  for (const int signal_number :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGRTMIN}) {
    SCOPED_TRACE(signal_number);
    EXPECT_EXIT(stop_by(signal_number), testing::KilledBySignal(signal_number),
                "stopped by " + std::to_string(signal_number));
  }
}
#endif

}  // namespace
