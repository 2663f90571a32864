// The case-file reader: what each block says, where each expectation sits in the text, and the
// error for every kind of malformed file.

#include "golden/case_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "golden/case_discover.h"
#include "test_support/files.h"

namespace golden {
namespace {

using namespace std::string_literals;

// A span is half-open, from `begin` up to but not including `end`, in bytes. The view points into
// `text`, so pass the very string the file was read from, and one that outlives the view.
std::string_view at(std::string_view text, TextSpan span) {
  return text.substr(span.begin, span.end - span.begin);
}

// The test below asserts line numbers counted from this first line: the `file` fence is 5,
// `work/deep` 11, the command 22, the `stderr` fence 30. A line break put right after the opening
// parenthesis, or a line added higher up, shifts them.
const std::string kWhole = R"(# Save, then read back

Prose is for people; only fenced blocks count.

```file .vyx/psyches/tracked/agents/old/live_context.md
old context
```

```dir
repo
work/deep
```

```copy
registry.home
```

```console
# cwd: repo
# env: LANG=C
# env: EMPTY=
$ kelda live context-save testid 'two words' "say \"hi\"" a\ b ''
# exit: 0
```

```stdin
typed
```

```stderr contains
Saved the live context
```

```contents .vyx/psyches/tracked/agents/testid/live_context.md
# Live context of testid
...
two words
```

```exists
.vyx/psyches
```

````console
$ kelda live psyche-download testid
# exit: -1
````

````stdout bytes
```
````

```absent
.vyx/elsewhere
```
)";

TEST(ReadCaseFile, AWholeCaseWithEveryKindOfBlock) {
  const auto read = read_case_file(kWhole);
  ASSERT_TRUE(read) << error_text("whole.md", read.error());
  const CaseFile& file = *read;

  // Three fixture blocks make four fixtures, since the `dir` block gives one for each path it
  // lists. The check is fatal because the indexing below relies on the size.
  ASSERT_EQ(file.fixtures.size(), 4u);
  EXPECT_EQ(file.fixtures[0].kind, Fixture::Kind::file);
  EXPECT_EQ(file.fixtures[0].path, ".vyx/psyches/tracked/agents/old/live_context.md");
  EXPECT_EQ(file.fixtures[0].content, "old context\n");
  // A `file` fixture carries the line of its fence, while a path in a list carries its own line,
  // 11 for `work/deep`, so an error can point at the entry.
  EXPECT_EQ(file.fixtures[0].line, 5u);
  EXPECT_EQ(file.fixtures[1].kind, Fixture::Kind::dir);
  EXPECT_EQ(file.fixtures[1].path, "repo");
  EXPECT_EQ(file.fixtures[2].path, "work/deep");
  EXPECT_EQ(file.fixtures[2].line, 11u);
  EXPECT_EQ(file.fixtures[3].kind, Fixture::Kind::copy);
  EXPECT_EQ(file.fixtures[3].path, "registry.home");

  ASSERT_EQ(file.steps.size(), 2u);
  const CaseStep& save = file.steps[0];
  // The step's line is that of its command, not of the fence at 18.
  EXPECT_EQ(save.line, 22u);
  EXPECT_EQ(save.args, (std::vector<std::string>{"context-save", "testid", "two words",
                                                 "say \"hi\"", "a b", ""}));
  EXPECT_EQ(save.working_dir, "repo");
  ASSERT_EQ(save.env.size(), 2u);
  EXPECT_EQ(save.env[0].name, "LANG");
  EXPECT_EQ(save.env[0].value, "C");
  EXPECT_EQ(save.env[1].name, "EMPTY");
  // `EMPTY=` is kept as a variable with an empty value, not dropped.
  EXPECT_EQ(save.env[1].value, "");
  EXPECT_EQ(save.stdin_text, "typed\n");
  ASSERT_TRUE(save.exit);
  EXPECT_EQ(save.exit->code, 0);
  EXPECT_EQ(save.exit->line, 23u);
  // The span covers the number alone, so bless can swap the code and leave the spacing of the `#
  // exit:` line as written.
  EXPECT_EQ(at(kWhole, save.exit->digits), "0");
  // A step without a stdout block leaves `out` unset, which differs from an empty block: that one
  // is present and its text is empty.
  EXPECT_FALSE(save.out);
  ASSERT_TRUE(save.err);
  EXPECT_EQ(save.err->compare, Compare::contains);
  EXPECT_EQ(save.err->text, "Saved the live context\n");
  EXPECT_EQ(save.err->place.line, 30u);
  ASSERT_EQ(save.files.size(), 1u);
  EXPECT_EQ(save.files[0].path, ".vyx/psyches/tracked/agents/testid/live_context.md");
  EXPECT_EQ(save.files[0].content.compare, Compare::text);
  EXPECT_EQ(save.files[0].content.text, "# Live context of testid\n...\ntwo words\n");
  // `text` is what gets compared and `body` marks the same lines in the file. They agree here
  // because this file has LF ends; the CR LF test below shows them apart.
  EXPECT_EQ(at(kWhole, save.files[0].content.place.body),
            "# Live context of testid\n...\ntwo words\n");
  // The fence spans take in the backticks only, not the kind and path after them, so a fence can
  // be lengthened in place.
  EXPECT_EQ(at(kWhole, save.files[0].content.place.open_fence), "```");
  EXPECT_EQ(at(kWhole, save.files[0].content.place.close_fence), "```");
  ASSERT_EQ(save.exists.size(), 1u);
  EXPECT_EQ(save.exists[0].path, ".vyx/psyches");
  EXPECT_TRUE(save.absent.empty());

  const CaseStep& download = file.steps[1];
  EXPECT_EQ(download.args, (std::vector<std::string>{"psyche-download", "testid"}));
  EXPECT_FALSE(download.working_dir);
  EXPECT_FALSE(download.stdin_text);
  EXPECT_EQ(download.exit->code, -1);
  // The sign belongs to the span, or replacing -1 by 0 would leave a stray minus.
  EXPECT_EQ(at(kWhole, download.exit->digits), "-1");
  ASSERT_TRUE(download.out);
  EXPECT_EQ(download.out->compare, Compare::bytes);
  // A longer fence holds a shorter one as text.
  EXPECT_EQ(download.out->text, "```\n");
  EXPECT_EQ(at(kWhole, download.out->place.open_fence), "````");
  ASSERT_EQ(download.absent.size(), 1u);
  EXPECT_EQ(download.absent[0].path, ".vyx/elsewhere");
}

// Expects text with LF line ends only; a CR LF already in it would become CR CR LF.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(ReadCaseFile, CrLfFilesReadAsLfWithSpansOverTheirOwnBytes) {
  const std::string text = with_crlf(kWhole);
  const auto read = read_case_file(text);
  ASSERT_TRUE(read) << error_text("crlf.md", read.error());
  const CaseStep& save = read->steps[0];
  // The text has LF ends whatever the file has, so an expectation compares the same in either
  // form. The span below keeps the CRs, because a rewrite cuts the file's own bytes.
  EXPECT_EQ(save.files[0].content.text, "# Live context of testid\n...\ntwo words\n");
  EXPECT_EQ(at(text, save.files[0].content.place.body),
            "# Live context of testid\r\n...\r\ntwo words\r\n");
  // The line ends of the body are noted here, as `text` no longer shows them.
  EXPECT_TRUE(save.files[0].content.place.crlf);
  // The value stops before the CR, which would otherwise reach the program as part of the
  // variable.
  EXPECT_EQ(save.env[0].value, "C");
  EXPECT_EQ(at(text, save.exit->digits), "0");
  EXPECT_EQ(read->fixtures[0].content, "old context\n");
}

TEST(ReadCaseFile, EmptyBlocksAndTildeFencesAndAByteOrderMark) {
  // The byte order mark stands before the first fence, which must still count as starting its
  // line. A `~~~` block is closed by tildes, and a closing fence may be indented, although an
  // opening one may not, as the `indented fence` row below shows.
  const std::string text =
      "\xef\xbb\xbf```console\n$ kelda live\n```\n~~~stdout\n~~~\n```stderr\n   ```  \n";
  const auto read = read_case_file(text);
  ASSERT_TRUE(read) << error_text("x.md", read.error());
  ASSERT_EQ(read->steps.size(), 1u);
  EXPECT_TRUE(read->steps[0].args.empty());
  EXPECT_EQ(read->steps[0].out->text, "");
  EXPECT_EQ(read->steps[0].err->text, "");  // closed by an indented fence with trailing blanks
  // An empty block still has a position, with both ends equal, so there is a place for output to
  // go.
  EXPECT_EQ(read->steps[0].out->place.body.begin, read->steps[0].out->place.body.end);
}

struct BadFile {
  const char* what;
  // A string rather than a pointer because the last row holds a NUL: its `s` suffix keeps the full
  // length, where a plain literal would be cut at the NUL.
  std::string text;
  std::string error;  // as error_text gives it for "bad.md"
};

const std::string kStep = "```console\n$ kelda live list\n# exit: 0\n```\n";

TEST(ReadCaseFile, EveryMalformedFileNamesItsLineAndWhatIsWrong) {
  const BadFile rows[] = {
      {"empty file", "",
       "bad.md:1: no step; a case runs `$ kelda live <arguments>` in a `console` block"},
      {"prose only", "# Title\n\ntext\n",
       "bad.md:1: no step; a case runs `$ kelda live <arguments>` in a `console` block"},
      {"checks nothing", "# T\n\n```console\n$ kelda live list\n```\n",
       "bad.md:4: the case checks nothing; give a step a `# exit:` line, a stdout or stderr block, "
       "or a contents, exists or absent block"},
      {"unknown kind", kStep + "\n```json\n{}\n```\n",
       "bad.md:6: unknown block kind `json`; a block is one of console, stdin, stdout, stderr, "
       "contents, exists, absent (a step and its checks) or file, dir, copy (fixtures)"},
      {"no kind", kStep + "```\nx\n```\n",
       "bad.md:5: a block without a kind; name it after the fence: console, stdin, stdout, stderr, "
       "contents, exists, absent (a step and its checks) or file, dir, copy (fixtures)"},
      {"unterminated", kStep + "```stdout\nNo agents.\n``\n",
       "bad.md:5: the block opened here is never closed (no closing ```)"},
      {"a shorter fence does not close", kStep + "````stdout\n```\n",
       "bad.md:5: the block opened here is never closed (no closing ````)"},
      {"indented fence", kStep + "  ```stdout\nx\n  ```\n",
       "bad.md:5: a fence must start its line, outside lists, quotes and indentation, or the block "
       "is not read"},
      {"fence in a list", kStep + "- ```stdout\n",
       "bad.md:5: a fence must start its line, outside lists, quotes and indentation, or the block "
       "is not read"},
      {"fence in a quote", kStep + "> ~~~stderr\n",
       "bad.md:5: a fence must start its line, outside lists, quotes and indentation, or the block "
       "is not read"},
      {"step without a command", "```console\n# cwd: repo\n```\n",
       "bad.md:1: a step without a command; add the line `$ kelda live <arguments>`"},
      {"exit before the command", "```console\n# exit: 0\n$ kelda live list\n```\n",
       "bad.md:2: `# exit:` goes after the command"},
      {"two commands", "```console\n$ kelda live list\n$ kelda live list\n```\n",
       "bad.md:3: a second command in one step; each step is a `console` block of its own"},
      {"not kelda live", "```console\n$ kelda list\n```\n",
       "bad.md:2: a command runs the program: `$ kelda live <arguments>`"},
      {"output in the step", "```console\n$ kelda live list\nNo agents.\n```\n",
       "bad.md:3: unexpected line in a step; a step holds `$ kelda live ...` and `# cwd:`, `# "
       "env:`, "
       "`# exit:` lines, and what the program prints goes in a stdout or stderr block after it"},
      {"unknown setting", "```console\n# timeout: 5\n$ kelda live list\n```\n",
       "bad.md:2: unknown setting `# timeout: 5`; a step knows `# cwd: <folder>`, `# env: "
       "NAME=value` and `# exit: <code>`"},
      {"exit not a number", "```console\n$ kelda live list\n# exit: zero\n```\n",
       "bad.md:3: exit code `zero` is no whole number from -2147483648 to 2147483647 (invalid "
       "digit "
       "found in string)"},
      {"exit too large", "```console\n$ kelda live list\n# exit: 2147483648\n```\n",
       "bad.md:3: exit code `2147483648` is no whole number from -2147483648 to 2147483647 (number "
       "too large to fit in target type)"},
      {"exit empty", "```console\n$ kelda live list\n# exit:\n```\n",
       "bad.md:3: exit code `` is no whole number from -2147483648 to 2147483647 (cannot parse "
       "integer from empty string)"},
      {"two exits", "```console\n$ kelda live list\n# exit: 0\n# exit: 1\n```\n",
       "bad.md:4: a second `# exit:` in one step"},
      {"cwd after the command", "```console\n$ kelda live list\n# cwd: repo\n# exit: 0\n```\n",
       "bad.md:3: `# cwd:` goes before the command"},
      {"cwd outside the home", "```console\n# cwd: ../up\n$ kelda live list\n# exit: 0\n```\n",
       "bad.md:2: path `../up` does not stay inside the home: it has a . or .. part"},
      {"env without =", "```console\n# env: LANG\n$ kelda live list\n# exit: 0\n```\n",
       "bad.md:2: `# env:` sets one variable: `# env: NAME=value`"},
      {"env of the sandbox", "```console\n# env: Home=/root\n$ kelda live list\n# exit: 0\n```\n",
       "bad.md:2: `Home` keeps the program inside its sandbox home; a case cannot set it"},
      {"env twice", "```console\n# env: A=1\n# env: A=2\n$ kelda live list\n# exit: 0\n```\n",
       "bad.md:3: `A` is set twice in one step"},
      {"unclosed quote", "```console\n$ kelda live x 'a b\n```\n",
       "bad.md:2: in the command: a ' is never closed"},
      {"final backslash", "```console\n$ kelda live x \\\n```\n",
       "bad.md:2: in the command: a \\ ends the line"},
      {"expectation before any step", "```stdout\nx\n```\n" + kStep,
       "bad.md:1: a `stdout` block before the first step; it belongs after the `console` block of "
       "its step"},
      {"fixture after the first step", kStep + "```file a.txt\nx\n```\n",
       "bad.md:5: a `file` block after the first step; fixtures come before it"},
      {"second stdout", kStep + "```stdout\n```\n```stdout\n```\n",
       "bad.md:7: a second `stdout` block for the step at line 2"},
      {"second stdin", kStep + "```stdin\n```\n```stdin\n```\n",
       "bad.md:7: a second `stdin` block for the step at line 2"},
      {"unknown comparison", kStep + "```stderr exactly\n```\n",
       "bad.md:5: unknown comparison `exactly`; write ```stderr [contains|bytes]"},
      {"two comparisons", kStep + "```stderr contains bytes\n```\n",
       "bad.md:5: unexpected `bytes` after `stderr`; write ```stderr [contains|bytes]"},
      {"empty contains", kStep + "```stderr contains\n\n```\n",
       "bad.md:5: a `contains` block with no text checks nothing"},
      {"contents without a path", kStep + "```contents\n```\n",
       "bad.md:5: a `contents` block names its file: ```contents <path>"},
      {"contents twice", kStep + "```contents a\n```\n```contents a\n```\n",
       "bad.md:7: a second `contents` block for a"},
      {"absolute path", kStep + "```exists\n/etc/passwd\n```\n",
       "bad.md:6: path `/etc/passwd` does not stay inside the home: it is absolute"},
      {"backslash path", kStep + "```absent\na\\b\n```\n",
       "bad.md:6: path `a\\b` does not stay inside the home: it has a backslash; folders are "
       "separated by /"},
      {"drive path", kStep + "```contents C:x\n```\n",
       "bad.md:5: path `C:x` does not stay inside the home: it has a colon (a drive or a stream "
       "name)"},
      {"empty part", "```dir\nrepo/\n```\n" + kStep,
       "bad.md:2: path `repo/` does not stay inside the home: it has an empty part (// or a final "
       "/)"},
      {"copy from above", "```copy\n../shared\n```\n" + kStep,
       "bad.md:2: folder `../shared` does not stay inside the case file's folder: it has a . or .. "
       "part"},
      {"empty list", kStep + "```exists\n\n```\n",
       "bad.md:5: an empty `exists` block; list one path a line"},
      {"file without a path", "```file\nx\n```\n" + kStep,
       "bad.md:1: a `file` block names its path: ```file <path>"},
      {"file with two paths", "```file a b\nx\n```\n" + kStep,
       "bad.md:1: unexpected `b` after `file`; write ```file <path>"},
      {"console with words", "```console list\n$ kelda live list\n```\n",
       "bad.md:1: unexpected `list` after `console`; write the command and its settings in the "
       "block"},
      {"not UTF-8", kStep + "caf\xe9\n", "bad.md:5: the line is not UTF-8 text"},
      {"not UTF-8 in a block", kStep + "```stdout\n\xff\n```\n",
       "bad.md:6: the line is not UTF-8 text"},
      {"NUL in an argument", "```console\n$ kelda live a\0b\n# exit: 0\n```\n"s,
       "bad.md:2: in the command: a NUL character cannot reach the program"},
  };
  for (const BadFile& row : rows) {
    const auto read = read_case_file(row.text);
    // Fatal, as a file that was read has no error to ask for. It leaves the whole test, so the
    // rows after such a one are not run.
    ASSERT_FALSE(read) << row.what;
    EXPECT_EQ(error_text("bad.md", read.error()), row.error) << row.what;
  }
}

TEST(ReadCaseFile, ALargeFileReadsWhole) {
  // 5000 steps of 3 blocks, about 0.8 MB, against a few hundred bytes for a usual case.
  std::string text;
  constexpr int kSteps = 5000;
  for (int i = 0; i < kSteps; ++i) {
    text += "Step " + std::to_string(i) + ".\n\n```console\n$ kelda live pulse-wait " +
            std::to_string(i) +
            "\n# exit: 1\n```\n\n```stdout\n```\n\n```stderr\nMinimum pulse "
            "period is 60 seconds (got [..]).\n...\n```\n\n";
  }
  const auto read = read_case_file(text);
  ASSERT_TRUE(read) << error_text("large.md", read.error());
  ASSERT_EQ(read->steps.size(), static_cast<std::size_t>(kSteps));
  // The second argument is the step's number, so 4999 here shows that the last step read is the
  // last one written.
  EXPECT_EQ(read->steps.back().args[1], std::to_string(kSteps - 1));
  // The span is checked at the far end of the text, where an offset error adding up over thousands
  // of blocks would show.
  EXPECT_EQ(at(text, read->steps.back().err->place.body),
            "Minimum pulse period is 60 seconds (got [..]).\n...\n");
}

TEST(ReadCaseFile, EveryCaseFileOfTheProjectReads) {
  // The build must define this macro as a string holding the project's root folder.
  const std::string root = std::string(GOLDEN_TEST_PROJECT_ROOT) + "/tests/cases";
  const auto found = find_case_files(root, "tests/cases");
  ASSERT_TRUE(found) << found.error().message();
  for (const CaseFileEntry& entry : *found) {
    // `path` opens the file and `shown` is the name for the message. The check is not fatal, so
    // one run names every case file that does not read.
    const auto read = read_case_file(test_support::read_file(entry.path));
    EXPECT_TRUE(read) << error_text(entry.shown, read.error());
  }
  // Without a lower bound the loop above would pass on an empty list. Removing case files may call
  // for a lower number here.
  EXPECT_GE(found->size(), 15u);
}

}  // namespace
}  // namespace golden
