/*
 * Builds the help output as one string: a usage line, a block for each listed row of the option
 * table, then a fixed closing text. help_text walks the table and hands each row to option_block,
 * which sets the option's names and value hint on the left and its description in a second column.
 * reflow wraps that description and indents its later rows to the same column. Widths are counted
 * in characters, so text outside ASCII does not shift the columns.
 */
#include "help.h"

#include <vector>

namespace harness {
namespace {

constexpr std::size_t kHintColumn = 24;  // help texts start in this column
// Together with the hint column this keeps a row within 24 + 54 = 78 characters, unless a single
// word is longer than the row.
constexpr std::size_t kRowWidth = 54;    // longest row of a re-flowed help text

// Printed as it stands, without reflow, so its line breaks and alignment are final. The line ends
// at its start set it off from the last option, and the one at its end closes the whole help.
constexpr std::string_view kClosingText = R"(

The FILTER string is tested against the name of all tests, and only those
tests whose names contain the filter are run. Multiple filter strings may
be passed, which will run all tests matching any of the filters.

By default, all tests are run in parallel. This can be altered with the
--test-threads flag when running tests (set it to 1).

By default, the tests are run in alphabetical order. Use --shuffle to run
the tests in random order. Pass the generated "shuffle seed" to
--shuffle-seed to run the tests in the same order again. Note that
--shuffle and --shuffle-seed do not affect whether the tests are run in
parallel.

All tests have their standard output and standard error captured by default.
This can be overridden with the --no-capture flag to a value other than "0".
Logging is not captured by default.

Test Attributes:

    `test`             - Indicates a function is a test to be run. This function
                         takes no arguments.
    `bench`            - Indicates a function is a benchmark to be run. This
                         function takes one argument (the benchmark handle).
    `expected_failure` - This function (or any function it calls) should fail
                         with an assertion failure or an explicit failure;
                         only then does the test pass. `with_message` "foo"
                         also requires the failure text to contain "foo".
    `ignore`           - When applied to a function which is already attributed as a
                         test, then the test runner will ignore these tests during
                         normal test runs. Running with --ignored or --include-ignored will run
                         these tests.
)";

// Takes any char value and ignores the locale; std::isspace is undefined for the negative values
// that bytes of UTF-8 can have.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Characters, not bytes: continuation bytes of UTF-8 do not count.
std::size_t width_of(std::string_view text) {
  std::size_t width = 0;
  // Continuation bytes have 10 as their top two bits. U+00E9 is stored as C3 A9: C3 counts, A9
  // does not, so the width is 1.
  for (char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

// The words are views into the line, so they are valid only as long as the text behind it. Runs of
// white space give no empty words.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_space(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !is_space(line[end])) ++end;
    // After trailing white space both positions are at the end of the line, and there is no word
    // to add.
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

std::string reflow(std::string_view text, std::size_t width, std::string_view indent) {
  std::vector<std::string> rows;
  std::size_t line_start = 0;
  // Equality is allowed so that empty text still passes through once; line_start then moves one
  // past the size and the loop ends.
  while (line_start <= text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string row;
    for (std::string_view word : split_words(text.substr(line_start, line_end - line_start))) {
      // The first word is taken whatever its width: a word wider than the row stands alone and is
      // never broken.
      if (row.empty()) {
        row = word;
      } else if (width_of(row) + 1 + width_of(word) <= width) {
        row += ' ';
        row += word;
      } else {
        rows.push_back(std::move(row));
        row = word;
      }
    }
    // Ending the row with each source line keeps the text's own line breaks. A blank line has no
    // words and so leaves no row.
    if (!row.empty()) rows.push_back(std::move(row));
    line_start = line_end + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The first row gets no indent because the caller has already moved to the right column.
    if (i > 0) {
      out += '\n';
      out += indent;
    }
    out += rows[i];
  }
  return out;
}

std::string option_block(const OptionRow& option) {
  std::string block = "    ";
  if (!option.short_name.empty()) {
    block += '-';
    block += option.short_name;
    block += option.long_name.empty() ? " " : ", ";
  } else {
    // Stands in for the four characters of "-h, ", so long names line up whether or not there is a
    // one-letter short name.
    block += "    ";
  }
  if (!option.long_name.empty()) {
    block += "--";
    block += option.long_name;
    block += ' ';
  }
  block += option.value_hint;
  const std::string indent(kHintColumn, ' ');
  // A left part that reaches the help column pushes the description to the next line. "    -h,
  // --help " is 15 characters wide and gets 9 spaces; a part of 23 still gets one.
  if (width_of(block) >= kHintColumn) {
    block += '\n';
    block += indent;
  } else {
    block.append(kHintColumn - width_of(block), ' ');
  }
  block += reflow(option.help, kRowWidth, indent);
  return block;
}

std::string help_text(std::string_view program) {
  std::string out = "Usage: ";
  out += program;
  out += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (const OptionRow& option : kOptionTable) {
    // Rows not marked as listed are left out of the help.
    if (!option.listed) continue;
    out += option_block(option);
    out += '\n';
  }
  out += kClosingText;
  return out;
}

}  // namespace harness
