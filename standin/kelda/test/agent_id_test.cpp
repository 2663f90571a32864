#include "agent_id.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kelda {
namespace {

struct IdCase {
  std::string id;
  bool valid;
};

// Test names show the id, never the struct's raw bytes: those hold a pointer, so the name listed
// at discovery could differ from the one a later run gives.
void PrintTo(const IdCase& c, std::ostream* out) {
  *out << "'" << printable(c.id) << "' " << (c.valid ? "valid" : "invalid");
}

class AgentIdTest : public testing::TestWithParam<IdCase> {};

TEST_P(AgentIdTest, AcceptsOnlyPlainNames) {
  const IdCase& c = GetParam();
  const auto problem = agent_id_problem(c.id);
  EXPECT_EQ(!problem.has_value(), c.valid)
      << "id '" << printable(c.id) << "'" << (problem ? ": " + *problem : "");
  if (problem) {
    // A refusal must carry a reason, since callers append it to their own messages.
    EXPECT_FALSE(problem->empty());
  }
}

// The 64 and 65 character ids sit on either side of the length limit. The id with a NUL passes its
// length, because a plain literal would stop at the NUL and become the valid "a". "console" shows
// that a device name counts only as the whole part before a dot, as in "com1.log".
INSTANTIATE_TEST_SUITE_P(Ids, AgentIdTest,
                         testing::Values(
                             // usable
                             IdCase{"doyle", true}, IdCase{"ghost-src", true},
                             IdCase{"testid", true}, IdCase{"Agent_2.v3", true}, IdCase{"a", true},
                             IdCase{std::string(64, 'x'), true}, IdCase{"console", true},
                             // path tricks
                             IdCase{"../etc/passwd", false}, IdCase{"a/b", false},
                             IdCase{"a\\b", false}, IdCase{"", false}, IdCase{"..", false},
                             IdCase{".", false}, IdCase{"a..b", false}, IdCase{"/etc", false},
                             IdCase{"C:evil", false}, IdCase{"C:\\x", false},
                             IdCase{std::string("a\0b", 3), false}, IdCase{".hidden", false},
                             IdCase{"trailing.", false}, IdCase{"-rf", false},
                             IdCase{std::string(65, 'x'), false},
                             // characters outside the plain set, and Windows device names
                             IdCase{"with space", false}, IdCase{"caf\xc3\xa9", false},
                             IdCase{"a\nb", false}, IdCase{"nul", false}, IdCase{"CON", false},
                             IdCase{"com1.log", false}, IdCase{"Lpt9", false}));

TEST(PrintableTest, EscapesControlAndNonAsciiBytes) {
  EXPECT_EQ(printable("plain-id"), "plain-id");
  EXPECT_EQ(printable("a\x1b[31mb"), "a\\x1b[31mb");
  // The explicit length of 2 keeps the leading NUL, which would otherwise leave an empty string.
  EXPECT_EQ(printable(std::string("\0\xff", 2)), "\\x00\\xff");
}

}  // namespace
}  // namespace kelda
