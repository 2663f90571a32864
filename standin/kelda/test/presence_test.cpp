/*
 * Checks how an agent's recorded presence turns into a pid worth probing. parse_presence takes the
 * ready flag and the optional info.json text and gives a record; claimed_live_pid then yields a
 * pid only if that record makes a usable claim to be live. process_running is the separate last
 * step that asks the system, and it has to refuse numbers that cannot name a single process.
 */
#include "presence.h"

#include <gtest/gtest.h>

#include <string>

#include "system.h"

namespace kelda {
namespace {

constexpr const char* live_info =
    R"({"kelda_id":"doyle","started":"2026-05-10T14:00:00Z","mode":"test","pid":4321,)"
    R"("session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,)"
    R"("cwd":null})";

TEST(PresenceTest, ReadsTheRecordedMembers) {
  const PresenceRecord record = parse_presence("doyle", true, std::string(live_info));
  EXPECT_EQ(record.id, "doyle");
  EXPECT_EQ(record.state, "live");
  EXPECT_EQ(record.pid, 4321);
  EXPECT_EQ(record.started, "2026-05-10T14:00:00Z");
  EXPECT_TRUE(record.problem.empty());
  EXPECT_EQ(claimed_live_pid(record), 4321);
}

// `what` is printed when a case fails, as the raw JSON alone would not tell which rule broke.
struct ClaimCase {
  const char* what;
  bool ready;
  std::optional<std::string> info;
};

class NoLiveClaimTest : public testing::TestWithParam<ClaimCase> {};

// None of these may lead to a process probe; 0 and negative pids would address process groups.
TEST_P(NoLiveClaimTest, ClaimsNoPid) {
  const ClaimCase& c = GetParam();
  EXPECT_EQ(claimed_live_pid(parse_presence("doyle", c.ready, c.info)), std::nullopt) << c.what;
}

// The first case uses a fully live record, so only the ready flag can refuse it. The pid must be a
// positive JSON integer: 43.5 is not cut to 43 and "4321" is not converted. 18446744073709551615
// is 2^64 - 1, which would turn into -1 if it were forced into a signed 64-bit number.
INSTANTIATE_TEST_SUITE_P(
    Records, NoLiveClaimTest,
    testing::Values(ClaimCase{"not ready", false, live_info},
                    ClaimCase{"no info.json", true, std::nullopt},
                    ClaimCase{"broken json", true, "{\"state\":\"live\",\"pid\":"},
                    ClaimCase{"not an object", true, "[1,2]"},
                    ClaimCase{"state stopped", true, R"({"state":"stopped","pid":4321})"},
                    ClaimCase{"no state", true, R"({"pid":4321})"},
                    ClaimCase{"no pid", true, R"({"state":"live"})"},
                    ClaimCase{"pid 0", true, R"({"state":"live","pid":0})"},
                    ClaimCase{"pid -1", true, R"({"state":"live","pid":-1})"},
                    ClaimCase{"pid as text", true, R"({"state":"live","pid":"4321"})"},
                    ClaimCase{"pid fraction", true, R"({"state":"live","pid":43.5})"},
                    ClaimCase{"pid null", true, R"({"state":"live","pid":null})"},
                    ClaimCase{"pid beyond int64", true,
                              R"({"state":"live","pid":18446744073709551615})"}));

TEST(ProcessRunningTest, KnowsItselfAndRefusesNonPids) {
  EXPECT_TRUE(process_running(current_process_id()));
  EXPECT_FALSE(process_running(0));
  EXPECT_FALSE(process_running(-1));
  // 2^40 fits the parameter but not a 32-bit pid; narrowed without a range check it would become
  // 0.
  EXPECT_FALSE(process_running(static_cast<std::int64_t>(1) << 40));
}

}  // namespace
}  // namespace kelda
