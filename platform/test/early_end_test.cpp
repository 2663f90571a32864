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
#include <pthread.h>
#include <signal.h>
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
        const bool ok = running.exit_code == -1 && running.out.empty() && later.exit_code == -1 &&
                        later.out.empty();
        std::fprintf(stderr, ok ? "all ended\n" : "not ended\n");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "all ended");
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
#endif

}  // namespace
