// The colour terminal seen from outside: the fixture program run as a child with TERM, the
// description directories and NO_COLOR set, judged by what it printed and how it ended.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "terminfo_builder.h"

namespace harness::terminal {
namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// A child that runs longer than this is taken for hung and killed; no run here comes near it.
constexpr const char* kHangGuardSeconds = "120";
constexpr int kTimedOut = 124;  // the status `timeout` ends with when it had to kill

// The basic table's report with one worker, the run time masked.
const std::string kPlainReport =
    "\nrunning 3 tests\ntest a_pass ... ok\ntest b_pass ... ok\ntest c_pass ... ok\n"
    "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
    "finished in X.XXs\n\n";

std::string masked(std::string text) {
  return std::regex_replace(text, std::regex(R"(finished in \d+\.\d\ds)"), "finished in X.XXs");
}

class TerminalProcess : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs, a pseudo-terminal and `timeout` are POSIX things";
#endif
    root_ = fs::absolute("terminal_process_" + std::to_string(std::random_device()()));
    fs::create_directories(root_ / "m");
    // "mine" colours as "<c {n}>" and resets as "</c>", so colour is visible in plain text.
    testing::CompiledEntry e;
    e.names = "mine";
    testing::set_number(e, "colors", 8);
    testing::set_string(e, "setaf", "<c %p1%d>");
    testing::set_string(e, "setab", "<bg>");
    testing::set_string(e, "sgr0", "</c>");
    std::ofstream(root_ / "m" / "mine", std::ios::binary) << testing::compile(e);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Runs `program args` under the hang guard with the fixture's basic table.
  platform::Finished run_guarded(const std::string& program, std::vector<std::string> args,
                                 Env env) const {
    args.insert(args.begin(), {"--kill-after=10", kHangGuardSeconds, program});
    env.insert(env.end(), {{"FIXTURE_TABLE", "basic"}, {"TERMINFO", root_.string()}});
    return platform::run_captured({"/usr/bin/timeout", std::move(args), std::move(env), {}});
  }

  platform::Finished run_fixture(std::vector<std::string> args, Env env) const {
    args.insert(args.end(), {"--test-threads", "1"});
    return run_guarded(HARNESS_FIXTURE, std::move(args), std::move(env));
  }

  fs::path root_;
};

TEST_F(TerminalProcess, DescriptionThatIsAFifoIsNeverWaitedOn) {
  const platform::Finished made =
      platform::run_captured({"/usr/bin/mkfifo", {(root_ / "m" / "mine-fifo").string()}, {}, {}});
  ASSERT_EQ(made.exit_code, 0) << made.err.view();
  for (const char* mode : {"never", "auto", "always"}) {
    SCOPED_TRACE(mode);
    const platform::Finished run = run_fixture({"--color", mode}, {{"TERM", "mine-fifo"}});
    ASSERT_NE(run.exit_code, kTimedOut) << "the run waited on the FIFO";
    // Always: the FIFO is rejected, so the console back-end serves, which colours nothing here.
    EXPECT_EQ(masked(std::string(run.out.view())), kPlainReport);
    EXPECT_EQ(run.err.view(), "");
    EXPECT_EQ(run.exit_code, 0);
  }
}

TEST_F(TerminalProcess, NoColorDoesNotOverrideColorAlways) {
  for (const char* no_color : {"", "1"}) {
    SCOPED_TRACE(no_color);
    const platform::Finished run =
        run_fixture({"--color", "always"}, {{"TERM", "mine"}, {"NO_COLOR", no_color}});
    EXPECT_NE(run.out.view().find("test a_pass ... <c 2>ok</c>\n"), std::string::npos)
        << run.out.view();
    EXPECT_EQ(run.exit_code, 0);
  }
}

// On a terminal (a pseudo-terminal from `script`), --color auto colours unless NO_COLOR holds a
// value; an empty value counts as unset.
TEST_F(TerminalProcess, NoColorWithAValueTurnsAutomaticColourOff) {
  struct Row {
    const char* env_prefix;  // how `env` sets NO_COLOR for the fixture
    bool coloured;
  };
  const Row rows[] = {
      {"-u NO_COLOR", true},
      {"NO_COLOR=", true},
      {"NO_COLOR=1", false},
      {"NO_COLOR=0", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.env_prefix);
    const std::string command =
        std::string("exec env ") + row.env_prefix + " '" + HARNESS_FIXTURE + "' --test-threads 1";
    const platform::Finished run = run_guarded("script", {"-q", "-e", "-c", command, "/dev/null"},
                                               {{"TERM", "mine"}, {"SHELL", "/bin/sh"}});
    ASSERT_NE(run.exit_code, kTimedOut);
    ASSERT_EQ(run.exit_code, 0) << run.out.view() << run.err.view();
    // The terminal ends lines with CR LF.
    const bool coloured =
        run.out.view().find("test a_pass ... <c 2>ok</c>\r\n") != std::string::npos;
    const bool plain = run.out.view().find("test a_pass ... ok\r\n") != std::string::npos;
    EXPECT_EQ(coloured, row.coloured) << run.out.view();
    EXPECT_EQ(plain, !row.coloured) << run.out.view();
  }
}

}  // namespace
}  // namespace harness::terminal
