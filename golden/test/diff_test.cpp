// The diff shown for a failed golden comparison: hunks and their headers, line-feed changes,
// escaping, and the bounds on long diffs.

#include "golden/diff.h"

#include <gtest/gtest.h>

#include <string>

namespace golden {
namespace {

std::string numbered_lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

TEST(UnifiedDiff, EqualTextsGiveNothing) {
  EXPECT_EQ(unified_diff("a\nb\n", "a\nb\n", "x", "y"), "");
  EXPECT_EQ(unified_diff("", "", "x", "y"), "");
}

struct DiffRow {
  const char* what;
  std::string expected;
  std::string received;
  std::string diff;  // without the two name lines
};

TEST(UnifiedDiff, HunksAsPeopleAndPatchToolsReadThem) {
  const DiffRow rows[] = {
      {"one changed line", "a\nb\nc\n", "a\nB\nc\n", "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"only additions, into an empty text", "", "x\ny\n", "@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"a missing final line feed", "a\nb\n", "a\nb",
       "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
      {"CR LF against LF, and bytes that are no UTF-8", "ok\n", "ok\r\n\xff\xc3(\xc3\xa9\n",
       "@@ -1 +1,2 @@\n-ok\n+ok\\r\n+\\xff\\xc3(\xc3\xa9\n"},
      {"far apart changes make two hunks, context of three", numbered_lines(1, 20),
       "line 1\nLINE 2\n" + numbered_lines(3, 18) + "line 19\nLINE 20\n",
       "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+LINE 2\n line 3\n line 4\n line 5\n"
       "@@ -17,4 +17,4 @@\n line 17\n line 18\n line 19\n-line 20\n+LINE 20\n"},
      {"close changes share one hunk", numbered_lines(1, 9),
       "line 1\nX\n" + numbered_lines(3, 7) + "Y\nline 9\n",
       "@@ -1,9 +1,9 @@\n line 1\n-line 2\n+X\n line 3\n line 4\n line 5\n line 6\n line 7\n"
       "-line 8\n+Y\n line 9\n"},
  };
  for (const DiffRow& row : rows) {
    EXPECT_EQ(unified_diff(row.expected, row.received, "tests/golden/live/x.stdout", "stdout"),
              "--- tests/golden/live/x.stdout\n+++ stdout\n" + row.diff)
        << row.what;
  }
}

TEST(UnifiedDiff, LongDiffsAreElidedWithACount) {
  const std::string expected = numbered_lines(1, 1000);
  std::string received;
  for (int i = 1; i <= 1000; ++i) received += "other " + std::to_string(i) + "\n";
  const std::string diff = unified_diff(expected, received, "x", "y", {.max_lines = 10});
  // Header lines, one hunk header, nine changed lines, then the count of the 1991 left out.
  EXPECT_EQ(
      diff, "--- x\n+++ y\n@@ -1,1000 +1,1000 @@\n" + [] {
        std::string lines;
        for (int i = 1; i <= 9; ++i) lines += "-line " + std::to_string(i) + "\n";
        return lines;
      }() + "[... 1991 more changed lines not shown]\n");
}

TEST(UnifiedDiff, LongLinesAreCutAtACharacter) {
  const std::string long_line = "\xc3\xa9" + std::string(10, 'a') + "\n";  // 2 + 10 bytes
  const std::string diff = unified_diff("", long_line, "x", "y", {.max_line_bytes = 3});
  // Byte 3 is inside no character, but byte 1 would be: the cut stays at 3, after "é" and one a.
  EXPECT_EQ(diff,
            "--- x\n+++ y\n@@ -0,0 +1 @@\n+\xc3\xa9"
            "a [... 9 more bytes]\n");
  const std::string diff_mid = unified_diff("", long_line, "x", "y", {.max_line_bytes = 1});
  EXPECT_EQ(diff_mid, "--- x\n+++ y\n@@ -0,0 +1 @@\n+ [... 12 more bytes]\n");
}

TEST(VisibleLine, EscapesWhatATerminalWouldHideOrMangle) {
  EXPECT_EQ(visible_line("tab\there \xe2\x82\xac"), "tab\there \xe2\x82\xac");
  EXPECT_EQ(visible_line(std::string("\x1b[0m\x7f\0", 6)), "\\x1b[0m\\x7f\\x00");
  // A truncated sequence, a surrogate and an overlong form are not UTF-8.
  EXPECT_EQ(visible_line("\xe2\x82 \xed\xa0\x80 \xc0\xaf"),
            "\\xe2\\x82 \\xed\\xa0\\x80 \\xc0\\xaf");
}

}  // namespace
}  // namespace golden
