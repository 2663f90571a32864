// Bless for case files: only expectations change, every other byte stays, a second rewrite with
// the same output changes nothing, and what cannot be recorded is listed.

#include "golden/case_rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden/case_read.h"

namespace golden {
namespace {

const std::vector<Redaction> kPaths = path_redactions("/tmp/golden-h1", "/build/kelda");

// Reads and rewrites the same text, as the spans in the parsed file are offsets into it. A text
// that does not read fails the test but is handed back unchanged, so the caller can go on; a fatal
// ASSERT would need a function returning void.
CaseRewrite rewrite(std::string_view text, const std::vector<StepReceived>& received) {
  const auto file = read_case_file(text);
  if (!file) {
    ADD_FAILURE() << error_text("case.md", file.error());
    return {std::string(text), {}, {}};
  }
  return rewrite_case_file(text, *file, received, kPaths);
}

const std::string kCase = R"(# Save, then read back

Some prose   with odd   spacing, kept as it is.

```console
$ kelda live context-save testid summary
# exit: 0
```

```stderr
Saved the live context of testid.
```

Then read it:

```console
$ kelda live psyche-download testid
#   exit:   3
```

```stdout
# Live context of testid

Saved [..].
...
summary
```

```contents .vyx/note.txt
written in [HOME]
```
)";

// One entry a step, in file order: exit code, stdout, stderr, then the content for each `contents`
// block. The first step matches already; the second differs in its exit code, its last stdout line
// and its file.
const std::vector<StepReceived> kReceived = {
    {0, "", "Saved the live context of testid.\n", {}},
    {0,
     "# Live context of testid\n\nSaved 2026-12-31T20:34:17Z.\nline 1\nline 2\nnew summary\n",
     "",
     {"written in /tmp/golden-h1 by /build/kelda\n"}},
};

TEST(RewriteCaseFile, OnlyTheExpectationsChangeAndTheRestStaysByteForByte) {
  const CaseRewrite result = rewrite(kCase, kReceived);
  EXPECT_TRUE(result.unrecorded.empty());
  std::string expected = kCase;
  // Replaces the first occurrence, so `from` needs enough text around it: `summary` alone would
  // hit the command of the first step. A `from` that is not found makes `replace` throw.
  const auto replace = [&expected](std::string_view from, std::string_view to) {
    expected.replace(expected.find(from), from.size(), to);
  };
  replace("#   exit:   3", "#   exit:   0");
  replace("...\nsummary\n", "...\nnew summary\n");
  replace("written in [HOME]\n", "written in [HOME] by [KELDA]\n");
  EXPECT_EQ(result.text, expected);
}

TEST(RewriteCaseFile, ASecondRewriteWithTheSameOutputChangesNothing) {
  const CaseRewrite first = rewrite(kCase, kReceived);
  // The second pass reads the first one's result, whose wildcards and placeholders must still
  // match the same output.
  const CaseRewrite second = rewrite(first.text, kReceived);
  EXPECT_EQ(second.text, first.text);
  EXPECT_TRUE(second.unrecorded.empty());
  // And a file that already matches is given back as it is.
  EXPECT_EQ(rewrite(second.text, kReceived).text, second.text);
}

TEST(RewriteCaseFile, KeepsTheFilesLineEnds) {
  std::string crlf;
  for (const char c : kCase) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const CaseRewrite result = rewrite(crlf, kReceived);
  EXPECT_TRUE(result.unrecorded.empty());
  EXPECT_NE(result.text.find("...\r\nnew summary\r\n```\r\n"), std::string::npos) << result.text;
  EXPECT_EQ(result.text.find("summary\n"), std::string::npos);  // no bare LF crept in
  EXPECT_EQ(rewrite(result.text, kReceived).text, result.text);
}

TEST(RewriteCaseFile, LengthensTheFenceWhenTheOutputHoldsOne) {
  const std::string text = "```console\n$ kelda live help\n```\n\n```stdout\nold\n```\n";
  // The longest run of backticks in this output is four, so the fence becomes five; with the old
  // three, the block would end inside the output.
  const std::vector<StepReceived> received = {{0, "Example:\n````\ncode\n  ```\n", "", {}}};
  const CaseRewrite result = rewrite(text, received);
  EXPECT_EQ(
      result.text,
      "```console\n$ kelda live help\n```\n\n`````stdout\nExample:\n````\ncode\n  ```\n`````\n");
  EXPECT_TRUE(result.unrecorded.empty());
  EXPECT_EQ(rewrite(result.text, received).text, result.text);
}

TEST(RewriteCaseFile, StepsWithoutOutputStayAsTheyAre) {
  // Output is given for the first of the two steps, and it matches. The second keeps even its exit
  // code of 3, as there is nothing to put in its place.
  const CaseRewrite result = rewrite(kCase, {kReceived[0]});
  EXPECT_EQ(result.text, kCase);
  EXPECT_TRUE(result.unrecorded.empty());
}

TEST(RewriteCaseFile, ListsWhatItCannotRecord) {
  const std::string text = R"(```console
$ kelda live list
```

```stdout bytes
No agents.
```

```stderr contains
wanted
```

```contents missing.txt
x
```

```console
$ kelda live list
# exit: 0
```

```stdout
old
```
)";
  const std::vector<StepReceived> received = {
      {0, "No agents.\r\nmore\r\n", "other\n", {std::nullopt}},
      {0, "caf\xe9\n", "", {}},
  };
  const CaseRewrite result = rewrite(text, received);
  // The bytes block takes the new line; the rest cannot be written, and stays.
  std::string expected = text;
  expected.replace(expected.find("No agents.\n"), 11, "No agents.\nmore\n");
  EXPECT_EQ(result.text, expected);
  // The lines refer to the rewritten text: the bytes block grew by one line, so the `stderr` fence
  // moved from 9 to 10, `contents` from 13 to 14 and the second `stdout` from 22 to 23. The bytes
  // block is recorded with LF and listed all the same, as it still mismatches the CR LF output.
  EXPECT_EQ(result.unrecorded,
            (std::vector<Unrecorded>{
                {5, "stdout ends lines with CR LF, and the block compares bytes"},
                {10, "stderr does not contain `wanted`"},
                {14, "file missing.txt was not there after the step"},
                {23,
                 "stdout differs from the block (and is not UTF-8 text, which a case file "
                 "cannot hold)"},
            }));
  EXPECT_EQ(rewrite(result.text, received).text, result.text);
}

}  // namespace
}  // namespace golden
