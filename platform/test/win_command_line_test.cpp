/*
 * Checks how arguments become a Windows command line and how variables become an environment
 * block. Quoting is tested against literal strings and also by a round trip: the line from
 * build_command_line goes through the parser written here, and the arguments must come back
 * unchanged. The block tests pass inherited entries through sorted_environment, then through
 * build_environment_block with the overrides, and split the result at its NULs before comparing.
 * The random arguments come from a fixed seed, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "windows/command_line.h"

namespace {

using platform::win::build_command_line;
using platform::win::build_environment_block;
using platform::win::quote_argument;
using platform::win::sorted_environment;

// Reads a command line back the way the Microsoft C runtime does (the rules since 2008): argv[0]
// up to the next blank, or between quotes without escapes; after it, 2n backslashes before a quote
// give n and the quote toggles quoting, 2n+1 give n and a literal quote, other backslashes are
// literal, and "" inside quotes is a literal quote.
std::vector<std::string> parse_like_the_c_runtime(const std::string& line) {
  std::vector<std::string> argv;
  std::size_t at = 0;
  std::string first;
  if (at < line.size() && line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    first = line.substr(at + 1, close - at - 1);
    at = close == std::string::npos ? line.size() : close + 1;
  }
  while (at < line.size() && line[at] != ' ' && line[at] != '\t') first.push_back(line[at++]);
  // Pushed even when empty, so the result has at least one element.
  argv.push_back(first);

  for (;;) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    // Checked after the blanks are skipped, so trailing blanks add no argument. An empty argument
    // comes only from quotes: "" toggles quoting on and off, leaves arg empty and is still pushed.
    if (at == line.size()) return argv;
    std::string arg;
    bool quoted = false;
    while (at < line.size()) {
      const char c = line[at];
      if ((c == ' ' || c == '\t') && !quoted) break;
      if (c == '\\') {
        // The whole run is counted first because its meaning depends on what follows it. Three
        // backslashes and a quote give one backslash and a literal quote. Two give one backslash
        // and leave the quote for the next turn of the loop, which handles it as an ordinary
        // quote.
        std::size_t n = 0;
        while (at < line.size() && line[at] == '\\') ++n, ++at;
        if (at < line.size() && line[at] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) arg.push_back('"'), ++at;
        } else {
          arg.append(n, '\\');
        }
      } else if (c == '"') {
        // The doubled quote leaves quoted set, so blanks after it still belong to the argument.
        if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
          arg.push_back('"');
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
      } else {
        arg.push_back(c);
        ++at;
      }
    }
    argv.push_back(arg);
  }
}

// Pins the exact form, which a round trip cannot: needless quotes around plain would survive the
// parser too.
TEST(QuoteArgument, QuotesOnlyWhatTheParserWouldSplitOrUnescape) {
  // A run of n backslashes becomes 2n+1 before a quote in the text (1 gives 3, 2 give 5) and 2n
  // before the closing quote. Other backslashes stay single even inside quotes, as in\side shows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {R"(C:\dir\file)", R"(C:\dir\file)"},  // backslashes without a quote are literal
      {R"(trailing\)", R"(trailing\)"},      // unquoted, so nothing follows to escape
      {"", R"("")"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {"line\nfeed", "\"line\nfeed\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(")", R"("\"")"},
      {R"(dir with space\)", R"("dir with space\\")"},  // before the closing quote: doubled
      {R"(a\"b)", R"("a\\\"b")"},                       // one backslash before a quote
      {R"(a\\"b)", R"("a\\\\\"b")"},                    // two backslashes before a quote
      {R"(\\server\share\)", R"(\\server\share\)"},
      {R"(in\side "q")", R"("in\side \"q\"")"},
      {"h\xC3\xA9llo w\xC3\xB6rld", "\"h\xC3\xA9llo w\xC3\xB6rld\""},
  };
  for (const auto& [arg, quoted] : cases) {
    EXPECT_EQ(quote_argument(arg), quoted) << "argument: " << arg;
  }
}

TEST(BuildCommandLine, QuotesTheProgramAndSeparatesArgumentsByBlanks) {
  EXPECT_EQ(build_command_line(R"(C:\Program Files\kelda.exe)", {"live", "list"}),
            R"("C:\Program Files\kelda.exe" live list)");
  // The program's last backslash is not doubled, unlike an argument's: argv[0] is read without
  // escapes, so doubling would change the path.
  EXPECT_EQ(build_command_line(R"(C:\dir\)", {"", "a b"}), R"("C:\dir\" "" "a b")");
  EXPECT_EQ(build_command_line("kelda.exe", {}), R"("kelda.exe")");
}

TEST(BuildCommandLine, EveryArgumentSurvivesTheParser) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {""},
      {"", "", ""},
      {"a b", "\t", " ", "\"", "\\", "\\\\", "\\\"", "\"\\", "x\\\\\\\"y\\\\"},
      {"end with backslash\\", "\\\\?\\C:\\long path\\", "\"quoted\" and \\\"escaped\\\""},
  };
  for (const auto& args : lists) {
    // The program is part of the expected list, so the reading of argv[0] is checked as well; its
    // blank makes the quotes necessary.
    std::vector<std::string> expected = {R"(C:\some dir\prog.exe)"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(parse_like_the_c_runtime(build_command_line(expected.front(), args)), expected)
        << testing::PrintToString(args);
  }

  // Random arguments over the characters that matter to the parser.
  const std::string alphabet = "a \t\"\\\xC3\xA9";
  // The standard fixes the sequence of this generator, and plain remainders keep the arguments
  // independent of how a library implements its distributions.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> args(random() % 4);
    for (auto& arg : args) {
      // Lengths run from 0 to 8, so empty arguments occur often. Single bytes are picked, which
      // may separate the two bytes of the accented letter; the parser compares bytes and does not
      // mind.
      const std::size_t length = random() % 9;
      for (std::size_t i = 0; i < length; ++i) arg.push_back(alphabet[random() % alphabet.size()]);
    }
    std::vector<std::string> expected = {"prog.exe"};
    expected.insert(expected.end(), args.begin(), args.end());
    const std::string line = build_command_line("prog.exe", args);
    ASSERT_EQ(parse_like_the_c_runtime(line), expected) << "command line: " << line;
  }
}

// Entries of a block, which must consist of NUL-terminated entries followed by one more NUL (or
// be two NULs when there are none).
std::vector<std::u16string> entries_of(const std::u16string& block) {
  EXPECT_GE(block.size(), 2u);
  EXPECT_TRUE(block.ends_with(std::u16string(2, u'\0')));
  // The empty block needs its own case: the loop would leave start at 0, while the check at the
  // end expects size - 1, which is 1 here.
  if (block == std::u16string(2, u'\0')) return {};
  std::vector<std::u16string> entries;
  std::size_t start = 0;
  while (start < block.size() && block[start] != u'\0') {
    const std::size_t end = block.find(u'\0', start);
    entries.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  // Catches text after an early empty entry: in A NUL NUL B NUL NUL the loop stops at 2, but the
  // size of 6 asks for 5.
  EXPECT_EQ(start, block.size() - 1) << "entries must end right before the final NUL";
  return entries;
}

TEST(BuildEnvironmentBlock, OverridesReplaceNamesWithoutRegardToCase) {
  struct Case {
    const char* what;
    std::vector<std::u16string> inherited;
    std::vector<std::pair<std::u16string, std::u16string>> overrides;
    std::vector<std::u16string> expected;
  };
  const std::vector<Case> cases = {
      {"different spelling is replaced, not duplicated",
       {u"Home=C:\\old", u"PATH=C:\\bin"},
       {{u"HOME", u"C:\\sandbox"}},
       {u"HOME=C:\\sandbox", u"PATH=C:\\bin"}},
      {"new names are added, others kept",
       {u"Path=C:\\bin", u"TEMP=C:\\tmp"},
       {{u"VYX_HOME", u"C:\\s\\.vyx"}, {u"USERPROFILE", u"C:\\s"}},
       {u"Path=C:\\bin", u"TEMP=C:\\tmp", u"USERPROFILE=C:\\s", u"VYX_HOME=C:\\s\\.vyx"}},
      {"the later of two overrides wins",
       {u"home=x"},
       {{u"HOME", u"first"}, {u"Home", u"second"}},
       {u"Home=second"}},
      {"a value may hold '=' and be empty",
       {u"A=1=2", u"B="},
       {{u"C", u"x=y"}, {u"D", u""}},
       {u"A=1=2", u"B=", u"C=x=y", u"D="}},
      {"Latin-1 letters fold too", {u"\u00e4B=old"}, {{u"\u00c4b", u"new"}}, {u"\u00c4b=new"}},
      {"per-drive entries stay and do not clash with names",
       {u"=C:=C:\\work", u"C:=not a drive entry"},
       {{u"c:", u"override"}},
       {u"=C:=C:\\work", u"c:=override"}},
      {"overrides fall in place among the others and replace every entry of their name",
       {u"path=x", u"B=1", u"D=2", u"PATH=y", u"F=3"},
       {{u"G", u"7"}, {u"Path", u"new"}, {u"A", u"0"}, {u"C", u"5"}},
       {u"A=0", u"B=1", u"C=5", u"D=2", u"F=3", u"G=7", u"Path=new"}},
      {"nothing at all", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The inherited entries are sorted first because the cases list them in any order, such as
    // path before B.
    EXPECT_EQ(entries_of(build_environment_block(sorted_environment(c.inherited), c.overrides)),
              c.expected);
  }
}

TEST(BuildEnvironmentBlock, SortsByTheUppercaseFormOfTheName) {
  // Compared in uppercase, "_" (0x5F) sorts after the letters; in lowercase it would sort before.
  const std::vector<std::u16string> inherited = {u"b=1",  u"_x=2", u"A=3",  u"=C:=C:\\",
                                                 u"a2=4", u"AB=5", u"a=b=6"};
  // Only names are compared, not whole entries: otherwise a2=4 would precede A=3, since "2" sorts
  // before "=". With no override, A and a both stay, in their input order.
  const std::u16string block = build_environment_block(sorted_environment(inherited), {});
  const std::vector<std::u16string> expected = {u"=C:=C:\\", u"A=3", u"a=b=6", u"a2=4",
                                                u"AB=5",     u"b=1", u"_x=2"};
  EXPECT_EQ(entries_of(block), expected);
}

TEST(BuildEnvironmentBlock, EmptyBlockIsTwoNuls) {
  EXPECT_EQ(build_environment_block({}, {}), std::u16string(2, u'\0'));
}

TEST(SplitEnvironmentBlock, ReadsEntriesUpToTheDoubleNul) {
  // The length is needed because the text holds NULs; without it the string would end after the
  // first entry. 17 covers the 16 units written and the literal's own NUL.
  const std::u16string block(u"=C:=C:\\\0A=1\0b=\0\0", 17);
  const std::vector<std::u16string> expected = {u"=C:=C:\\", u"A=1", u"b="};
  EXPECT_EQ(platform::win::split_environment_block(block.c_str()), expected);
  // The written NUL and the literal's own one make up an empty block.
  EXPECT_TRUE(platform::win::split_environment_block(u"\0").empty());
}

TEST(IsValidEnvName, RejectsEmptyNamesAndNamesWithEqualsOrNul) {
  EXPECT_TRUE(platform::win::is_valid_env_name(u"HOME"));
  EXPECT_TRUE(platform::win::is_valid_env_name(u"x y"));
  EXPECT_FALSE(platform::win::is_valid_env_name(u""));
  EXPECT_FALSE(platform::win::is_valid_env_name(u"A=B"));
  // Such per-drive names may stand in an inherited block, as tested above, but they are refused
  // here.
  EXPECT_FALSE(platform::win::is_valid_env_name(u"=C:"));
  EXPECT_FALSE(platform::win::is_valid_env_name(std::u16string(u"A\0B", 3)));
}

}  // namespace
