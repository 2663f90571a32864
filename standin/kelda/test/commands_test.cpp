// The subcommands that read and write the data directory, run against a temporary one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "data_paths.h"
#include "system.h"
#include "test_support/files.h"

namespace kelda {
namespace {

struct Result {
  int status;
  std::string out, err;
};

class CommandsTest : public testing::Test {
 protected:
  // Each call puts "live" in front of the given arguments and uses fresh streams, so two calls in
  // one test share state only through the files under root_.
  Result run(std::vector<std::string> args) {
    args.insert(args.begin(), "live");
    std::ostringstream out, err;
    const RunContext context{root_ / ".vyx", root_, {}};
    const int status = run_cli(args, context, {out, err});
    return {status, out.str(), err.str()};
  }

  // Must stay declared before root_, which is initialised from its path.
  const platform::TempDir dir_ = test_support::temp_dir("kelda-standin-");
  const fs::path root_ = dir_.path();
};

TEST_F(CommandsTest, SaveDownloadForkClear) {
  ASSERT_EQ(run({"psyche-download", "a"}).err, "NO-CONTEXT:a\n");
  ASSERT_EQ(run({"context-save", "a", "first summary"}).status, 0);

  const Result saved = run({"psyche-download", "a"});
  EXPECT_EQ(saved.status, 0);
  EXPECT_NE(saved.out.find("first summary"), std::string::npos) << saved.out;
  // The saved time has to read as the epoch and not the wall clock, which keeps the output the
  // same on each run.
  EXPECT_NE(saved.out.find("1970-01-01T00:00:00Z"), std::string::npos) << saved.out;

  EXPECT_EQ(run({"list-psyches"}).out, "a\n");

  EXPECT_EQ(run({"fork", "a", "b"}).status, 0);
  // A fork carries over the summary and its time unchanged, so both downloads match byte for byte.
  EXPECT_EQ(run({"psyche-download", "b"}).out, saved.out);
  EXPECT_EQ(run({"list-psyches"}).out, "a\nb\n");

  // A fork never overwrites an existing context, its own source included.
  ASSERT_EQ(run({"context-save", "b", "second"}).status, 0);
  const Result refused = run({"fork", "a", "b"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("EXISTS:b"), std::string::npos) << refused.err;
  EXPECT_NE(run({"psyche-download", "b"}).out.find("second"), std::string::npos);
  EXPECT_EQ(run({"fork", "a", "a"}).status, 1);

  EXPECT_EQ(run({"clear-psyche", "a"}).status, 0);
  EXPECT_FALSE(fs::exists(psyche_dir(root_ / ".vyx", "a")));
  EXPECT_EQ(run({"clear-psyche", "a"}).err, "NO-CONTEXT:a\n");
  // fork spells this code with an underscore, while psyche-download and clear-psyche use a hyphen;
  // the exact comparisons pin both spellings.
  EXPECT_EQ(run({"fork", "a", "c"}).err, "NO_CONTEXT:a\n");
  EXPECT_EQ(run({"list-psyches"}).out, "b\n");
}

TEST_F(CommandsTest, ListTellsOnlineFromOffline) {
  const fs::path keldery = root_ / ".vyx" / "keldery";
  // Writes what list reads for one agent: an empty ready file and an info.json. Both streams are
  // temporaries, closed at the end of their statement, so the content is on disk before the next
  // run.
  const auto record = [&](const std::string& id, long long pid) {
    fs::create_directories(keldery / id);
    std::ofstream(keldery / id / "ready").flush();
    std::ofstream(keldery / id / "info.json")
        << R"({"state":"live","started":"2026-05-10T14:00:00Z","pid":)" << pid << "}";
  };
  Result none = run({"list"});
  // The hint goes to the error stream, so standard output stays empty when there is nothing to
  // list.
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "No online live agents. Pass --all to include offline.\n");
  EXPECT_EQ(run({"list", "--all"}).err, "No live agents.\n");

  // Pid 0 never counts as running, which makes this agent offline and its pid column "-". The
  // test's own pid is certain to be running.
  record("gone", 0);
  record("here", current_process_id());
  EXPECT_EQ(run({"list"}).out,
            "here\tonline\t" + std::to_string(current_process_id()) + "\t2026-05-10T14:00:00Z\n");
  EXPECT_EQ(run({"list", "--all"}).out, "gone\toffline\t-\t2026-05-10T14:00:00Z\nhere\tonline\t" +
                                            std::to_string(current_process_id()) +
                                            "\t2026-05-10T14:00:00Z\n");
}

}  // namespace
}  // namespace kelda
