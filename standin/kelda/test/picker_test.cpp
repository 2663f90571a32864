/*
 * Checks the JSON answers that offer a user an agent to start, resume or fork. Each test builds a
 * registry in memory, passes it with the online agents, a project directory name and a fixed time
 * to pick_spec_answer, and compares the kind, labels and descriptions that come back. The number
 * of registered agents and how many of them are online decide the kind. The last tests cover the
 * resolve answers and the cleaning of project names that go into new ids.
 */
#include "picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_id.h"

namespace kelda {
namespace {

using namespace std::chrono;

// A fixed time, so ages such as "3 hours ago" do not depend on when the test runs.
const Instant now = sys_days{2026y / May / 10} + hours{14};

Registry registry_of(std::vector<RegistryEntry> agents, std::string last_used = "") {
  return Registry{std::move(agents), std::move(last_used)};
}

// Keeps the order of the options, which the callers compare. A missing "options" or "label" makes
// at() throw, which fails the test.
std::vector<std::string> labels(const Json& answer) {
  std::vector<std::string> out;
  for (const Json& option : answer.at("options")) out.push_back(option.at("label"));
  return out;
}

TEST(PickSpecTest, NoRegistryOffersThreeStartersNamedAfterProject) {
  // A missing registry and one without agents must give the same answer.
  for (const std::optional<Registry>& registry :
       {std::optional<Registry>{}, std::optional{registry_of({})}}) {
    const Json answer = pick_spec_answer(registry, {}, "repo", now);
    EXPECT_EQ(answer.at("kind"), "prompt-new");
    ASSERT_EQ(answer.at("options").size(), 3u);
    EXPECT_EQ(labels(answer).front(), "repo-bug-handler");
    for (const Json& option : answer.at("options")) {
      EXPECT_TRUE(option.at("description").is_string());
    }
  }
}

TEST(PickSpecTest, SingleOfflineAgentIsTakenAutomatically) {
  const Json answer =
      pick_spec_answer(registry_of({{"doyle", now - hours{1}}}, "doyle"), {}, "repo", now);
  // Compares the whole object, so an extra member would fail too.
  EXPECT_EQ(answer, (Json{{"kind", "auto"}, {"id", "doyle"}}));
}

TEST(PickSpecTest, EveryAgentOnlineOffersForksWithoutAddendum) {
  const Registry registry = registry_of({{"doyle", now - hours{1}}, {"deployah", now}});
  const OnlineAgents online = {{"doyle", {4242, "2026-05-10T14:00:00Z"}}, {"deployah", {7, ""}}};
  const Json answer = pick_spec_answer(registry, online, "repo", now);
  EXPECT_EQ(answer.at("kind"), "all-live");
  // deployah was active just now and doyle an hour ago, so the newest comes first although the
  // registry lists doyle first.
  EXPECT_EQ(labels(answer), (std::vector<std::string>{"Fork deployah", "Fork doyle"}));
  // An empty start time leaves out the "started" part.
  EXPECT_EQ(answer.at("options")[0].at("description"), "live (pid 7)");
  EXPECT_EQ(answer.at("options")[1].at("description"),
            "live (pid 4242, started 2026-05-10T14:00:00Z)");
  EXPECT_FALSE(answer.contains("body_addendum"));
}

TEST(PickSpecTest, SeveralAgentsNotAllOnlineArePickedNewestFirst) {
  // Registry order is neither newest nor oldest first.
  const Registry registry = registry_of({{"deployah", now - days{5}},
                                         {"doyle", now - hours{3} - seconds{1}},
                                         {"todlando", now - days{1}}},
                                        "doyle");
  const Json answer = pick_spec_answer(registry, {}, "repo", now);
  EXPECT_EQ(answer.at("kind"), "pick");
  EXPECT_EQ(labels(answer), (std::vector<std::string>{"doyle", "todlando", "deployah"}));
  // The age is 3 hours and 1 second; the rest is cut off, not rounded up.
  EXPECT_EQ(answer.at("options")[0].at("description"), "3 hours ago");
  EXPECT_EQ(answer.at("options")[1].at("description"), "1 day ago");
  EXPECT_EQ(answer.at("options")[2].at("description"), "5 days ago");
}

TEST(PickSpecTest, PickMarksOnlineAgentsAndPutsUnknownActivityLast) {
  const Registry registry = registry_of({{"never", std::nullopt},
                                         {"old", now - days{2}},
                                         {"busy", now - hours{1}},
                                         {"tied", now - days{2}}},
                                        "tied");
  const Json answer = pick_spec_answer(registry, {{"busy", {99, ""}}}, "repo", now);
  EXPECT_EQ(answer.at("kind"), "pick");
  // Equal activity: the last used agent comes first.
  EXPECT_EQ(labels(answer), (std::vector<std::string>{"busy", "tied", "old", "never"}));
  EXPECT_EQ(answer.at("options")[0].at("description"), "live (pid 99), active 1 hour ago");
  EXPECT_EQ(answer.at("options")[3].at("description"), "no recorded activity");
}

TEST(PickSpecTest, ResolveAnswers) {
  const Json refused = resolve_error_answer("../etc/passwd", "the id contains a path separator");
  EXPECT_EQ(refused.at("kind"), "resolve");
  EXPECT_TRUE(refused.at("error").is_string());
  EXPECT_FALSE(refused.contains("id"));

  const Json known = resolve_answer("doyle", {true, OnlineAgent{12, ""}, false});
  // Comparing the dumped text also fixes the order of the members, and shows that an empty start
  // time adds none.
  EXPECT_EQ(known.dump(),
            R"({"kind":"resolve","id":"doyle","known":true,"online":true,"has_context":false,)"
            R"("pid":12})");
}

TEST(PickSpecTest, ProjectLabelIsUsableInsideAnId) {
  EXPECT_EQ(project_label("repo"), "repo");
  EXPECT_EQ(project_label("my project.v2"), "my-project-v2");
  EXPECT_EQ(project_label(".hidden"), "hidden");
  EXPECT_EQ(project_label(""), "project");
  // The accented letter is two bytes in UTF-8, and each byte becomes its own "-".
  EXPECT_EQ(project_label("caf\xc3\xa9"), "caf--");
  EXPECT_EQ(project_label(std::string(100, 'p')).size(), 40u);
  // Names that are awkward as ids: a parent directory, a Windows device name, a leading dash and
  // an overlong name. The suffix of each starter counts towards the id, so the complete labels are
  // checked and not just project_label's result.
  for (const std::string& dir :
       std::vector<std::string>{"..", "con", "-x", std::string(100, 'p')}) {
    for (const std::string& label : labels(pick_spec_answer(std::nullopt, {}, dir, now))) {
      EXPECT_TRUE(is_valid_agent_id(label)) << label;
    }
  }
}

}  // namespace
}  // namespace kelda
