/*
 * Checks what the platform layer reports about the process and how it runs threads: environment
 * values, processor count, thread names, backtraces and the ways to start a thread. The thread
 * tests hand a plain function a pointer to a struct on the test's own stack. The body writes what
 * it saw there, and the test checks it after the body has ended, so that struct must outlive the
 * body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "test_support/scoped_env.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace {

using test_support::ScopedEnv;

TEST(EnvVar, ReturnsValidValuesOnlyAndTellsUnsetFromNotText) {
  // `set` is the value given to the variable, or nullopt to leave it unset; `read` is what a
  // reader should get back. `not_text` marks bytes that are not valid UTF-8, such as 0xFF, which
  // no UTF-8 sequence contains.
  struct Case {
    std::optional<std::string> set;
    std::optional<std::string> read;
    bool not_text = false;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"h\xC3\xA9llo \xE2\x9C\x93", "h\xC3\xA9llo \xE2\x9C\x93"},
      {std::nullopt, std::nullopt},
#ifndef _WIN32
      {"", ""},
      {"bad \xFF byte", std::nullopt, true},
      {"\xED\xA0\x80", std::nullopt, true},  // an encoded surrogate
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.set));
    const ScopedEnv env("GOLDEN_PLATFORM_VALUE", c.set);
    const auto read = platform::read_env("GOLDEN_PLATFORM_VALUE");
    // An unset variable is a success holding nullopt, and only a value that is not text is an
    // error. env_var below gives nullopt for both.
    EXPECT_EQ(read.has_value(), !c.not_text);
    if (read) {
      EXPECT_EQ(*read, c.read);
    }
    EXPECT_EQ(platform::env_var("GOLDEN_PLATFORM_VALUE"), c.read);
  }
}

TEST(ProcessorCount, CountsAtLeastOneAndNoMoreThanTheMachineHas) {
  const unsigned count = platform::processor_count();
  EXPECT_GE(count, 1u);
  // hardware_concurrency may return 0 when the count is not known, which leaves no upper bound to
  // check.
  if (const unsigned machine = std::thread::hardware_concurrency(); machine > 0) {
    EXPECT_LE(count, machine);
  }
}

#ifndef _WIN32
// Names a short-lived thread, so the test's own thread keeps its name. The join comes before
// `seen` is read, so the two threads never touch it at once.
std::string name_given_to_a_thread(const std::string& name) {
  std::string seen;
  std::thread([&] {
    platform::set_current_thread_name(name);
    char buffer[64] = {};
    ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
    seen = buffer;
  }).join();
  return seen;
}

// Linux keeps 16 bytes for a thread name, the terminator included. Fourteen letters and a two-byte
// character make 16 bytes, so the whole character goes and 14 bytes stay; with thirteen letters
// the character ends exactly at byte 15 and only the "z" is cut.
TEST(ThreadName, KeepsFifteenBytesWithoutSplittingACharacter) {
  const std::string e_acute = "\xC3\xA9";
  const std::string euro = "\xE2\x82\xAC";
  const std::string smile = "\xF0\x9F\x98\x80";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"short", "short"},
      {"exactly_15_byte", "exactly_15_byte"},
      {"golden_list_empty", "golden_list_emp"},
      {std::string(14, 'a') + e_acute, std::string(14, 'a')},
      {std::string(13, 'a') + e_acute + "z", std::string(13, 'a') + e_acute},
      {std::string(13, 'a') + euro, std::string(13, 'a')},
      {std::string(12, 'a') + smile, std::string(12, 'a')},
      {std::string(11, 'a') + smile + "z", std::string(11, 'a') + smile},
  };
  for (const auto& [name, kept] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name_given_to_a_thread(name), kept);
  }
}

TEST(RunOnNewThread, RunsTheBodyOnAnotherThreadAndReturnsOnceItHasEnded) {
  struct Seen {
    // Filled in when `seen` is created, so it holds the id of the test's thread.
    std::thread::id caller = std::this_thread::get_id();
    std::thread::id body;
    bool ended = false;
  } seen;
  const auto ran = platform::run_on_new_thread(
      [](void* context) noexcept {
        Seen& seen = *static_cast<Seen*>(context);
        seen.body = std::this_thread::get_id();
        // Long enough that returning before the body has ended would be seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen.ended = true;
      },
      &seen);
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_TRUE(seen.ended);
  // A default id stands for no thread, so this fails if the body never stored its own.
  EXPECT_NE(seen.body, std::thread::id());
  EXPECT_NE(seen.body, seen.caller);
}

TEST(BacktraceText, DescribesSeveralFramesOnePerLine) {
  const std::string trace = platform::backtrace_text();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 3);
}
#endif

// start_thread returns while the body runs on; join_thread waits for its end, and a detached
// thread runs to its end unwatched.
TEST(StartThread, ReturnsAtOnceAndTheThreadRunsUntilJoinedOrToItsEndDetached) {
  // The mutex guards the fields below it, and `changed` announces both `started` and `ended`.
  struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;  // start_thread has returned
    bool saw_start = false;
    bool ended = false;
    std::thread::id body;
  };
  const platform::ThreadBody body = [](void* context) noexcept {
    Seen& seen = *static_cast<Seen*>(context);
    std::unique_lock lock(seen.mutex);
    // Were start_thread to wait for the body, the body would never see it return.
    seen.saw_start =
        seen.changed.wait_for(lock, std::chrono::seconds(2), [&] { return seen.started; });
    seen.body = std::this_thread::get_id();
    seen.ended = true;
    // Notified with the lock still held: a detached run's test cannot see `ended` and destroy
    // `seen` until the body lets go of the mutex.
    seen.changed.notify_all();
  };
  for (const bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "joined");
    Seen seen;
    platform::OwnedThread thread{body, &seen};
    const auto started = platform::start_thread(thread);
    ASSERT_TRUE(started) << started.error().message();
    {
      // Set under the lock, so the change cannot slip in between the body's check of `started` and
      // its wait, where the notification would be lost.
      const std::lock_guard lock(seen.mutex);
      seen.started = true;
    }
    seen.changed.notify_all();
    if (detached) {
      platform::detach_thread(thread);
      std::unique_lock lock(seen.mutex);
      // A detached thread cannot be joined, so `ended` is the only sign that it is done. The
      // predicate is checked before waiting, so a body that has already ended costs no delay.
      seen.changed.wait_for(lock, std::chrono::seconds(2), [&] { return seen.ended; });
    } else {
      platform::join_thread(thread);
    }
    const std::lock_guard lock(seen.mutex);
    EXPECT_TRUE(seen.saw_start);
    EXPECT_TRUE(seen.ended);
    EXPECT_NE(seen.body, std::this_thread::get_id());
  }
}

}  // namespace
