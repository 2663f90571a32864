// Choosing the colour back-end: TERM, the description directories and mintty.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "terminal/backends.h"
#include "terminfo_builder.h"

namespace harness::terminal {
namespace {

namespace fs = std::filesystem;

EnvReader env_of(std::map<std::string, std::string> vars) {
  // The reader owns its map, so it can be used after the argument is gone. A missing name gives
  // nullopt but a name set to "" gives an empty string, and the tests rely on that difference for
  // TERM.
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// A directory tree for description files, removed at the end of the test. It lies under the
// working directory and is named relatively, so that its paths hold no drive letter, whose colon
// would split a TERMINFO_DIRS entry.
class OpenReportSink : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test processes that run at the same time from sharing, and deleting,
    // one another's tree.
    root_ = fs::path("terminal_open_" + std::to_string(std::random_device()()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes a description whose setaf is "<{tag} %p1%d>" and whose sgr0 is "</{tag}>".
  std::string add(const std::string& dir, const std::string& sub, const std::string& term,
                  const std::string& tag) {
    testing::CompiledEntry e;
    e.names = term;
    testing::set_number(e, "colors", 8);
    // %p1 pushes the colour number and %d prints it, so green, number 2, with the tag "letter"
    // comes out as "<letter 2>". The tag thus shows which description file was used.
    testing::set_string(e, "setaf", "<" + tag + " %p1%d>");
    testing::set_string(e, "setab", "<bg>");
    testing::set_string(e, "sgr0", "</" + tag + ">");
    const fs::path path = root_ / dir / sub / term;
    fs::create_directories(path.parent_path());
    // Binary mode keeps newline translation from altering the compiled bytes. The temporary stream
    // closes at the end of the statement, so the file is complete before a sink looks for it.
    std::ofstream(path, std::ios::binary) << testing::compile(e);
    // Returns the directory that TERMINFO or TERMINFO_DIRS should name, not the file: add("a",
    // "m", "mine", ...) writes a/m/mine and returns the path of a.
    return (root_ / dir).string();
  }

  std::string dir(const std::string& name) {
    fs::create_directories(root_ / name);
    return (root_ / name).string();
  }

  fs::path root_;
};

// The two fields tell the back-ends apart: a description puts control strings around the text in
// bytes, while the console leaves the bare text there and records its colours in attributes.
struct Seen {
  std::string bytes;
  std::vector<std::uint16_t> attributes;
};

// Opens a sink with `env`, colours one word green, and reports what reached output and console.
Seen colour_one_word(const EnvReader& env) {
  Seen seen;
  Output out{.write = [&](std::string_view b) { seen.bytes += b; }, .flush = [] {}};
  // The console reports 0x07 as its current attribute, and this is the value that reset has to put
  // back.
  ConsoleAccess console{
      .text_attributes = [] { return std::optional<std::uint16_t>(0x07); },
      .set_text_attribute = [&](std::uint16_t a) { seen.attributes.push_back(a); }};
  auto sink = open_report_sink(true, env, out, console);
  sink->set_foreground(kGreen);
  sink->write("ok");
  sink->reset();
  return seen;
}

// Green sets attribute 2, then reset restores the initial 7.
const std::vector<std::uint16_t> kConsoleGreen = {2, 7};

TEST_F(OpenReportSink, TermUnsetMeansConsoleEvenUnderMintty) {
  const Seen seen = colour_one_word(env_of({{"MSYSCON", "mintty.exe"}}));
  EXPECT_EQ(seen.bytes, "ok");
  EXPECT_EQ(seen.attributes, kConsoleGreen);
}

TEST_F(OpenReportSink, UnknownTermUnderMinttyUsesTheBuiltInDescription) {
  // Naming an empty directory in TERMINFO_DIRS keeps the search away from the host's own
  // descriptions, which would make the result depend on the machine.
  const std::string empty = dir("empty");
  // An empty TERM counts as set but unknown, unlike the unset TERM of the test above, so mintty
  // gets its escape sequences here.
  for (const std::string term : {"no-such-terminal", ""}) {
    const Seen seen = colour_one_word(
        env_of({{"TERM", term}, {"TERMINFO_DIRS", empty}, {"MSYSCON", "mintty.exe"}}));
    EXPECT_EQ(seen.bytes, "\x1b[32mok\x1b[0m") << "TERM=" << term;
    EXPECT_TRUE(seen.attributes.empty());
  }
}

TEST_F(OpenReportSink, UnknownTermOtherwiseUsesTheConsole) {
  const std::string empty = dir("empty");
  // MSYSCON has to name mintty: an empty value and another program's name both lead to the
  // console.
  for (const std::string msyscon : {"", "cmd.exe"}) {
    const Seen seen = colour_one_word(
        env_of({{"TERM", "no-such-terminal"}, {"TERMINFO_DIRS", empty}, {"MSYSCON", msyscon}}));
    EXPECT_EQ(seen.bytes, "ok");
    EXPECT_EQ(seen.attributes, kConsoleGreen);
  }
}

TEST_F(OpenReportSink, DescriptionFoundByLetterOrHexDirectory) {
  // The subdirectory is the first character of the name or its hex code: "mine" starts with m,
  // which is 0x6d.
  const std::string a = add("a", "m", "mine", "letter");
  const std::string b = add("b", "6d", "mine", "hex");
  EXPECT_EQ(colour_one_word(env_of({{"TERM", "mine"}, {"TERMINFO", a}})).bytes,
            "<letter 2>ok</letter>");
  EXPECT_EQ(colour_one_word(env_of({{"TERM", "mine"}, {"TERMINFO", b}})).bytes, "<hex 2>ok</hex>");
  // The letter directory wins over the hex one in the same directory.
  add("a", "6d", "mine", "hex");
  EXPECT_EQ(colour_one_word(env_of({{"TERM", "mine"}, {"TERMINFO", a}})).bytes,
            "<letter 2>ok</letter>");
}

TEST_F(OpenReportSink, SearchOrder) {
  const std::string first = add("first", "m", "mine", "first");
  const std::string second = add("second", "m", "mine", "second");
  const std::string home = (root_ / "home").string();
  add("home/.terminfo", "m", "mine", "home");
  const std::string missing = (root_ / "missing").string();

  struct Row {
    std::map<std::string, std::string> env;
    std::string tag;
  };
  // The rows show that TERMINFO goes before TERMINFO_DIRS, that the list is read from left to
  // right, and that a directory that doesn't exist is passed over without ending the search. The
  // empty entry in "missing::first" stands for a system directory, and the search goes on to first
  // after it.
  const Row rows[] = {
      {{{"TERMINFO", first}, {"TERMINFO_DIRS", second}}, "first"},
      {{{"TERMINFO", missing}, {"TERMINFO_DIRS", second + ":" + first}}, "second"},
      {{{"TERMINFO_DIRS", missing + "::" + first}}, "first"},
      {{{"TERMINFO", missing}, {"HOME", home}}, "home"},
      // TERMINFO_DIRS replaces the home directory and the system directories.
      {{{"TERMINFO_DIRS", second}, {"HOME", home}}, "second"},
  };
  // Each row is copied, because TERM is added to its environment.
  for (Row row : rows) {
    row.env["TERM"] = "mine";
    const Seen seen = colour_one_word(env_of(row.env));
    EXPECT_EQ(seen.bytes, "<" + row.tag + " 2>ok</" + row.tag + ">") << row.tag;
  }
}

TEST_F(OpenReportSink, RejectedFileEndsTheSearch) {
  const std::string broken = dir("broken");
  fs::create_directories(root_ / "broken" / "m");
  std::ofstream(root_ / "broken" / "m" / "mine") << "not a terminfo file";
  const std::string good = add("good", "m", "mine", "good");
  // A file that is found but can't be parsed counts as the answer, so the good description in the
  // next directory is not tried. What follows is the same choice as for an unknown TERM: the
  // console, or the built-in description under mintty.
  const Seen seen =
      colour_one_word(env_of({{"TERM", "mine"}, {"TERMINFO_DIRS", broken + ":" + good}}));
  EXPECT_EQ(seen.bytes, "ok");
  EXPECT_EQ(seen.attributes, kConsoleGreen);
  const Seen mintty = colour_one_word(env_of(
      {{"TERM", "mine"}, {"TERMINFO_DIRS", broken + ":" + good}, {"MSYSCON", "mintty.exe"}}));
  EXPECT_EQ(mintty.bytes, "\x1b[32mok\x1b[0m");
}

TEST_F(OpenReportSink, TermWithAPathIsNotLookedUp) {
  // "../x/mine" from {dir}/./ would reach a description outside the searched directories.
  const std::string base = add("base", "x", "mine", "escaped");
  // inner lies beside x, so inner/./../x/mine leads to base/x/mine, the file just written. If the
  // name were looked up, the output would be "<escaped 2>ok</escaped>".
  const std::string inner = dir("base/inner");
  for (const std::string term : {"../x/mine", "..\\x\\mine", ".."}) {
    const Seen seen = colour_one_word(env_of({{"TERM", term}, {"TERMINFO", inner}}));
    EXPECT_EQ(seen.bytes, "ok") << term;
  }
  (void)base;
}

TEST_F(OpenReportSink, WithoutColourNothingIsLookedUp) {
  std::vector<std::string> asked;
  // Answers every name and records it, so a single lookup of any variable would show up in asked.
  const EnvReader env = [&](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    return "mine";
  };
  std::string bytes;
  int console_calls = 0;
  Output out{.write = [&](std::string_view b) { bytes += b; }, .flush = [] {}};
  ConsoleAccess console{.text_attributes =
                            [&] {
                              // Reading the attribute counts as a call too, so without colour the
                              // console may not even be queried.
                              ++console_calls;
                              return std::optional<std::uint16_t>(0x07);
                            },
                        .set_text_attribute = [&](std::uint16_t) { ++console_calls; }};
  auto sink = open_report_sink(false, env, out, console);
  sink->set_foreground(kGreen);
  sink->write("ok\n");
  sink->reset();
  sink->flush();
  EXPECT_EQ(bytes, "ok\n");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(console_calls, 0);
}

TEST(TerminfoDirectories, DefaultsAndOverrides) {
  // The home directory's .terminfo goes before the system directories; without HOME, as in the
  // next check, that entry is left out.
  EXPECT_EQ(terminfo_directories(env_of({{"HOME", "/home/someone"}})),
            (std::vector<std::string>{"/home/someone/.terminfo", "/etc/terminfo", "/lib/terminfo",
                                      "/usr/share/terminfo", "/boot/system/data/terminfo"}));
  EXPECT_EQ(terminfo_directories(env_of({})),
            (std::vector<std::string>{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                      "/boot/system/data/terminfo"}));
  // "/a::/b:" splits at the colons into /a, an empty entry, /b and another empty entry. Each empty
  // one becomes /usr/share/terminfo, and the repeat is kept. TERMINFO stays in front, and HOME is
  // not used once TERMINFO_DIRS is set.
  EXPECT_EQ(
      terminfo_directories(
          env_of({{"TERMINFO", "/t"}, {"TERMINFO_DIRS", "/a::/b:"}, {"HOME", "/h"}})),
      (std::vector<std::string>{"/t", "/a", "/usr/share/terminfo", "/b", "/usr/share/terminfo"}));
}

}  // namespace
}  // namespace harness::terminal
