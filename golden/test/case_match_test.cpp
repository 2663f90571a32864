// Expected blocks against received bytes: each placeholder and wildcard, line ends, bytes and
// contains blocks, the diff of a mismatch, the text bless would record, and the bound on work.

#include "golden/case_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace golden {
namespace {

ExpectedText block(std::string text, Compare compare = Compare::text, std::size_t line = 7) {
  ExpectedText expected;
  expected.text = std::move(text);
  expected.compare = compare;
  expected.place.line = line;
  return expected;
}

const std::vector<Redaction> kPosix = path_redactions("/tmp/golden-h1", "/build/kelda");
const std::vector<Redaction> kWindows =
    path_redactions("C:\\Temp\\golden-h1", "C:\\build\\kelda.exe");

// `matches` is the outcome wanted, and `what` is printed on failure, because a loop over rows
// gives every failure the same source line.
struct MatchRow {
  const char* what;
  std::string block;
  Compare compare;
  std::string received;
  bool matches;
};

TEST(MatchText, PlaceholdersWildcardsAndLineEnds) {
  const MatchRow rows[] = {
      {"equal text", "No live agents.\n", Compare::text, "No live agents.\n", true},
      {"one byte off", "No live agents.\n", Compare::text, "No live agent.\n", false},
      {"empty against empty", "", Compare::text, "", true},
      {"empty against one empty line", "", Compare::text, "\n", false},
      {"an empty line against empty", "\n", Compare::text, "", false},
      {"an extra line", "a\n", Compare::text, "a\nb\n", false},
      {"CR LF is LF in text", "a\nb\n", Compare::text, "a\r\nb\r\n", true},
      {"no final LF is fine in text", "a\nb\n", Compare::text, "a\nb", true},
      {"a CR inside a line is text", "a\n", Compare::text, "a\rb\n", false},
      {"home placeholder", "saved in [HOME]/.vyx\n", Compare::text,
       "saved in /tmp/golden-h1/.vyx\n", true},
      {"placeholder is not any path", "saved in [HOME]/.vyx\n", Compare::text,
       "saved in /tmp/golden-h2/.vyx\n", false},
      {"program placeholder", "usage: [KELDA] live\n", Compare::text, "usage: /build/kelda live\n",
       true},
      {"in-line wildcard", "Saved [..].\n", Compare::text, "Saved 2026-12-31T20:34:17Z.\n", true},
      {"in-line wildcard matches nothing too", "Saved [..].\n", Compare::text, "Saved .\n", true},
      {"in-line wildcard keeps its ends", "Saved [..].\n", Compare::text, "Saved 2026\n", false},
      {"in-line wildcard stays in its line", "a[..]b\n", Compare::text, "a\nb\n", false},
      {"several wildcards in order", "[..]x[..]y[..]\n", Compare::text, "1x2x3y4\n", true},
      {"several wildcards out of order", "[..]x[..]y[..]\n", Compare::text, "1y2x3\n", false},
      {"wildcard pieces do not overlap", "ab[..]ba\n", Compare::text, "aba\n", false},
      {"any lines: none", "a\n...\nb\n", Compare::text, "a\nb\n", true},
      {"any lines: many", "a\n...\nb\n", Compare::text, "a\n1\n2\n3\nb\n", true},
      {"any lines at both ends", "...\nmiddle\n...\n", Compare::text, "1\nmiddle\n2\n", true},
      {"any lines only", "...\n", Compare::text, "whatever\nit is\n", true},
      {"any lines keep order", "...\nb\n...\na\n...\n", Compare::text, "a\nb\n", false},
      {"a later group fits after an earlier one", "...\nx\ny\n...\ny\n", Compare::text,
       "x\nx\ny\ny\n", true},
      {"bytes: LF only", "a\nb\n", Compare::bytes, "a\nb\n", true},
      {"bytes: CR LF fails", "a\nb\n", Compare::bytes, "a\nb\r\n", false},
      {"bytes: no final LF fails", "a\nb\n", Compare::bytes, "a\nb", false},
      {"bytes: placeholders still apply", "[HOME]\n", Compare::bytes, "/tmp/golden-h1\n", true},
      {"contains: part of a line", "live agents\n", Compare::contains,
       "No online live agents. Pass --all to include offline.\n", true},
      {"contains: lines in order, others between", "first\nthird\n", Compare::contains,
       "first line\nsecond\nthe third\n", true},
      {"contains: out of order", "third\nfirst\n", Compare::contains, "first\nthird\n", false},
      {"contains: with a wildcard", "NO-CONTEXT:[..]id\n", Compare::contains,
       "error: NO-CONTEXT:testid\n", true},
      {"contains: nothing received", "x\n", Compare::contains, "", false},
      {"contains: CR LF", "b\n", Compare::contains, "a\r\nb\r\n", true},
  };
  for (const MatchRow& row : rows) {
    // The result holds the mismatch, so an empty optional means that the block matched, hence the
    // negation.
    const auto mismatch = match_text(block(row.block, row.compare), row.received, kPosix);
    EXPECT_EQ(!mismatch.has_value(), row.matches) << row.what;
  }
}

TEST(MatchText, WindowsPathsMatchWithEitherSeparator) {
  // The redactions are given with backslashes, yet the second and third received lines spell the
  // home and the program with slashes. The received line ends are CR LF, which a text comparison
  // takes as LF.
  const ExpectedText expected = block("[HOME]\\.vyx\n[HOME]/.claude/settings.json\n[KELDA] live\n");
  EXPECT_FALSE(match_text(expected,
                          "C:\\Temp\\golden-h1\\.vyx\r\nC:/Temp/golden-h1/.claude/settings.json\r\n"
                          "C:/build/kelda.exe live\r\n",
                          kWindows));
}

TEST(Redact, LongestValueFirstAndEveryOccurrence) {
  // A program inside the home: at that place the longer value wins.
  const auto redactions = path_redactions("/h", "/h/bin/kelda");
  // Putting [HOME] in first would turn `/h/bin/kelda` into `[HOME]/bin/kelda`, and the program's
  // path would no longer be there to find.
  EXPECT_EQ(redact("/h/bin/kelda in /h, /h/x and /h/bin/kelda", redactions),
            "[KELDA] in [HOME], [HOME]/x and [KELDA]");
  EXPECT_EQ(redact("nothing here", redactions), "nothing here");
  EXPECT_EQ(redact("C:\\T\\h and C:/T/h", path_redactions("C:\\T\\h", "")), "[HOME] and [HOME]");
  EXPECT_TRUE(path_redactions("", "").empty());
}

TEST(MatchText, ReasonsSayWhatIsWrong) {
  const struct {
    const char* what;
    ExpectedText expected;
    std::string received;
    std::string summary;
  } rows[] = {
      {"text", block("a\n"), "b\n", "case.md:7: stdout differs from the block"},
      {"bytes CR LF", block("a\n", Compare::bytes), "a\r\n",
       "case.md:7: stdout ends lines with CR LF, and the block compares bytes"},
      {"bytes no LF", block("a\n", Compare::bytes), "a",
       "case.md:7: stdout has no line feed at its end, and the block compares bytes"},
      {"contains first line", block("No psyche\nagents\n", Compare::contains), "nothing\n",
       "case.md:7: stdout does not contain `No psyche`"},
      {"contains later line", block("one\ntwo\n", Compare::contains), "two\none\n",
       "case.md:7: stdout does not contain `two` after the block's lines before it"},
  };
  for (const auto& row : rows) {
    const auto mismatch = match_text(row.expected, row.received, kPosix);
    ASSERT_TRUE(mismatch) << row.what;
    EXPECT_EQ(mismatch_summary("case.md", "stdout", row.expected, *mismatch), row.summary)
        << row.what;
  }
}

TEST(MatchText, TheDiffShowsOnlyWhatTheWildcardsDoNotCover) {
  const ExpectedText expected =
      block("# Live context of testid\n\nSaved [..].\n...\ninline-summary\nin [HOME]\n",
            Compare::text, 12);
  const std::string received =
      "# Live context of testid\n\nSaved 2026-12-31T20:34:17Z.\nextra 1\nextra 2\nnew-summary\n"
      "in /tmp/golden-h1\n";
  const auto mismatch = match_text(expected, received, kPosix);
  ASSERT_TRUE(mismatch);
  // The output is shown in the block's own terms: the date goes back to `[..]`, both extra lines
  // to `...`, the home to [HOME]. So the changed line is the fifth on both sides, though it was
  // received as the sixth. The hunk starts at 2, three lines of context earlier, and counts lines
  // in the block, while the 12 in the header is a line of the case file.
  EXPECT_EQ(mismatch_diff("tests/cases/x.md", "stdout", expected, *mismatch),
            "--- tests/cases/x.md:12\n+++ received stdout\n"
            "@@ -2,5 +2,5 @@\n \n Saved [..].\n ...\n-inline-summary\n+new-summary\n in [HOME]\n");
}

TEST(MatchText, ABytesDiffShowsTheLineEndsReceived) {
  const ExpectedText expected = block("a\nb\n", Compare::bytes);
  const auto mismatch = match_text(expected, "a\r\nb", kPosix);
  ASSERT_TRUE(mismatch);
  // For a bytes block the received text is kept as it came, or the diff could not show the CR.
  EXPECT_EQ(mismatch->received, "a\r\nb");
  // `b` is both removed and added though its letters agree: the received one lacks the line feed,
  // as the last line of the diff tells. The CR is spelled out, since a raw one would be invisible.
  EXPECT_EQ(mismatch_diff("x.md", "stdout", expected, *mismatch),
            "--- x.md:7\n+++ received stdout\n@@ -1,2 +1,2 @@\n-a\n-b\n+a\\r\n+b\n"
            "\\ No newline at end of file\n");
}

struct RecordRow {
  const char* what;
  std::string block;
  std::string received;
  std::string recorded;
};

TEST(RecordedText, KeepsTheBlocksWildcardsWhereTheyStillMatch) {
  // With head, `...`, tail against head, 1, 2, new tail, the `...` still covers 1 and 2, while
  // `tail` matches nothing and gives way to `new tail`, which is written out rather than swallowed
  // by the `...`.
  const RecordRow rows[] = {
      {"a matching block stays as written, CR LF and all", "Saved [..].\n...\n",
       "Saved now.\r\nmore\r\n", "Saved [..].\n...\n"},
      {"paths become placeholders", "old\n", "in /tmp/golden-h1 by /build/kelda\n",
       "in [HOME] by [KELDA]\n"},
      {"a changed line is written as received, the rest kept", "Saved [..].\nsummary\n",
       "Saved at noon.\nother summary\n", "Saved [..].\nother summary\n"},
      {"a wildcard line that no longer matches is replaced", "Saved [..].\n", "Cleared.\n",
       "Cleared.\n"},
      {"any-lines stay, standing for the lines around them", "head\n...\ntail\n",
       "head\n1\n2\nnew tail\n", "head\n...\nnew tail\n"},
      {"any-lines stay when nothing is left for them", "...\nx\n", "y\n", "...\ny\n"},
      {"lines gone from the output go from the block", "a\nb\nc\n", "a\nc\n", "a\nc\n"},
      {"new lines come in where they were received", "a\nc\n", "a\nb\nc\nd\n", "a\nb\nc\nd\n"},
      {"no final line feed is recorded with one", "x\n", "y", "y\n"},
      {"empty output empties the block", "x\n[..]\n", "", ""},
  };
  for (const RecordRow& row : rows) {
    const ExpectedText expected = block(row.block);
    const std::string recorded = recorded_text(expected, row.received, kPosix);
    EXPECT_EQ(recorded, row.recorded) << row.what;
    // What is recorded always matches what was received.
    EXPECT_FALSE(match_text(block(recorded), row.received, kPosix)) << row.what;
  }
  // A contains block comes back unchanged even though `x` is missing from the output, so the check
  // in the loop above would not hold for it.
  EXPECT_EQ(recorded_text(block("x\n", Compare::contains), "y\n", kPosix), "x\n");
}

TEST(MatchText, ManyWildcardsStayCheap) {
  // 2000 wildcards in a line against a line of 200000 bytes, and 1000 `...` groups against
  // 20000 lines none of which fits: each piece and group is placed once, never tried again.
  std::string pattern;
  for (int i = 0; i < 2000; ++i) pattern += "[..]a";
  EXPECT_FALSE(match_text(block(pattern + "\n"), std::string(200000, 'a') + "\n", kPosix));
  // Here the last piece is `ab`, which the line lacks. Moving the earlier pieces cannot help, and
  // a matcher that tried would face a huge number of placements.
  EXPECT_TRUE(match_text(block(pattern + "b\n"), std::string(200000, 'a') + "\n", kPosix));

  // 1000 `...` groups against 20000 lines: each group is placed at the first line after the one
  // before, or, when none fits, the search ends there.
  std::string groups;
  for (int i = 0; i < 1000; ++i) groups += "...\n[..]a[..]\n";
  std::string fitting;
  std::string unfitting;
  for (int i = 0; i < 20000; ++i) {
    fitting += "bab\n";
    unfitting += "bbb\n";
  }
  // The block does not end in `...`, so the thousandth group must be the last received line; the
  // 999 before it can take earlier lines in order.
  EXPECT_FALSE(match_text(block(groups), fitting, kPosix));
  const auto mismatch = match_text(block(groups), unfitting, kPosix);
  ASSERT_TRUE(mismatch);
  // The plain reason shows that the search ended by itself; had the bound on work cut it short,
  // the reason would be the one in the next test.
  EXPECT_EQ(mismatch->reason, "differs from the block");
}

TEST(MatchText, WorkBeyondTheBoundIsAMismatchThatSaysSo) {
  // A group of 1000 lines that fits everywhere but at its last line, tried at each of 20000
  // places: about 2 GB of comparisons without the bound.
  std::string pattern = "...\n";
  for (int i = 0; i < 1000; ++i) pattern += "a[..]\n";
  // With `b` last, a try walks 1000 fitting lines before it fails. That is about 100 KB for each
  // place, so 64 MiB is spent before a thousand of the 20000 places are tried.
  pattern += "b\n...\n";
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += std::string(100, 'a') + "\n";
  const auto mismatch = match_text(block(pattern), lines, kPosix);
  ASSERT_TRUE(mismatch);
  // No received line holds a `b`, so the block would mismatch without the bound too; it is the
  // reason that tells the two apart.
  EXPECT_EQ(mismatch->reason,
            "could not be matched within the work allowed (64 MiB of lines compared); use fewer "
            "`...` lines");
  // Bless then records the lines as they came, trusting none of the block's.
  EXPECT_EQ(recorded_text(block(pattern), lines, kPosix), lines);
}

}  // namespace
}  // namespace golden
