// The failure message of a run its time limit ended: the limit as written, and each stream as
// text on one line, a long one cut between characters with the rest counted.

#include "golden/time_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace golden {
namespace {

TEST(TimedOutMessage, NamesTheLimitAndShowsWhatWasPrintedCutBetweenCharacters) {
  const Settings settings{.timeout = std::chrono::milliseconds(1500), .timeout_text = "1.5"};
  platform::Finished run;
  // 4095 bytes, then "é" (2 bytes) across the 4 KiB cut, then 9 more: the cut falls before "é".
  run.out = platform::ByteBuffer(std::string(4095, 'a') + "\xc3\xa9" + std::string(9, 'b'));
  run.err = platform::ByteBuffer("half\n\xff");
  const std::string message = timed_out_message(settings, run);
  EXPECT_EQ(message,
            "the program under test ran longer than GOLDEN_LIVE_TIMEOUT (1.5 s) and was ended, "
            "with every process it started\nstdout so far: \"" +
                std::string(4095, 'a') +
                "\" and 11 bytes more\nstderr so far: \"half\\n\xef\xbf\xbd\"");
  EXPECT_FALSE(run_deadline({}).has_value());
  // The deadline is the limit after the call, whatever the clock says between the readings.
  const auto before = std::chrono::steady_clock::now();
  const auto deadline = run_deadline(settings);
  const auto after = std::chrono::steady_clock::now();
  ASSERT_TRUE(deadline.has_value());
  EXPECT_LE(before + *settings.timeout, *deadline);
  EXPECT_LE(*deadline, after + *settings.timeout);
}

}  // namespace
}  // namespace golden
