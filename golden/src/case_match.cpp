// Expected blocks against received bytes: lines, wildcards, the greedy match, and the alignment
// that writes a received text in the block's terms.

#include "golden/case_match.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "golden/diff.h"

namespace golden {

namespace {

enum class Ending { lf, crlf, none };

// A line of a text and how it ended: a received line, or one of the block's terms for it.
struct TextLine {
  std::string_view text;
  Ending ending = Ending::lf;
};

// The lines of a redacted text; CR LF ends a line as LF does, and a last line may have no end.
std::vector<TextLine> received_lines(std::string_view text) {
  std::vector<TextLine> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back({text, Ending::none});
      break;
    }
    std::string_view line = text.substr(0, end);
    Ending ending = Ending::lf;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
      ending = Ending::crlf;
    }
    lines.push_back({line, ending});
    text.remove_prefix(end + 1);
  }
  return lines;
}

constexpr std::string_view kAnyChars = "[..]";
constexpr std::string_view kAnyLines = "...";

struct PatternLine {
  std::string_view text;  // as the block writes it
  bool any_lines = false;
  std::vector<std::string_view> pieces;  // the literal text around each [..]; one: no wildcard
};

PatternLine pattern_line(std::string_view text) {
  PatternLine line{text, false, {}};
  while (true) {
    const std::size_t wildcard = text.find(kAnyChars);
    line.pieces.push_back(text.substr(0, wildcard));
    if (wildcard == std::string_view::npos) return line;
    text.remove_prefix(wildcard + kAnyChars.size());
  }
}

// The block as a pattern. A contains block is the pattern "... / [..]line[..] / ... / ...".
std::vector<PatternLine> pattern_of(const ExpectedText& expected) {
  std::vector<PatternLine> pattern;
  const bool contains = expected.compare == Compare::contains;
  const PatternLine any_lines{kAnyLines, true, {}};
  if (contains) pattern.push_back(any_lines);
  std::string_view text = expected.text;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (contains) {
      PatternLine inside = pattern_line(line);
      inside.pieces.insert(inside.pieces.begin(), std::string_view());
      inside.pieces.push_back(std::string_view());
      pattern.push_back(std::move(inside));
      pattern.push_back(any_lines);
    } else if (line == kAnyLines) {
      pattern.push_back(any_lines);
    } else {
      pattern.push_back(pattern_line(line));
    }
  }
  return pattern;
}

// The bytes of received lines a match may still look at; once spent, lines stop matching.
class Work {
 public:
  bool spend(std::size_t bytes) {
    if (bytes + 1 > left_) {
      left_ = 0;
      spent_ = true;
      return false;
    }
    left_ -= bytes + 1;
    return true;
  }
  bool spent() const { return spent_; }

 private:
  std::size_t left_ = kMatchWork;
  bool spent_ = false;
};

// One pattern line against one received line: the first and last pieces at the ends, each piece
// between at the first place after the one before (the first fit never loses a match).
bool line_matches(const PatternLine& pattern, std::string_view line, Work& work) {
  if (!work.spend(line.size())) return false;
  const auto& pieces = pattern.pieces;
  if (pieces.size() == 1) return line == pieces[0];
  const std::string_view first = pieces.front();
  const std::string_view last = pieces.back();
  if (line.size() < first.size() + last.size() || !line.starts_with(first) ||
      !line.ends_with(last)) {
    return false;
  }
  const std::string_view middle = line.substr(0, line.size() - last.size());
  std::size_t pos = first.size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    const std::size_t found = middle.find(pieces[i], pos);
    if (found == std::string_view::npos) return false;
    pos = found + pieces[i].size();
  }
  return true;
}

struct Group {
  std::size_t first = 0;  // pattern lines [first, last), none of them `...`
  std::size_t last = 0;
  std::size_t size() const { return last - first; }
};

std::vector<Group> groups_of(const std::vector<PatternLine>& pattern) {
  std::vector<Group> groups{{0, 0}};
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i].any_lines) {
      groups.push_back({i + 1, i + 1});
    } else {
      groups.back().last = i + 1;
    }
  }
  return groups;
}

bool group_matches_at(const std::vector<PatternLine>& pattern, const Group& group,
                      const std::vector<TextLine>& lines, std::size_t at, Work& work) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (!line_matches(pattern[group.first + i], lines[at + i].text, work)) return false;
  }
  return true;
}

struct Fit {
  bool fits = false;
  std::size_t failed_group = 0;  // when it does not: the first group that found no place
};

// The first group at the start, the last at the end, the ones between each at the first place
// after the group before: a group placed as early as possible leaves the most room to the rest.
Fit fit(const std::vector<PatternLine>& pattern, const std::vector<TextLine>& lines, Work& work) {
  const std::vector<Group> groups = groups_of(pattern);
  const Group& head = groups.front();
  if (groups.size() == 1) {
    return {head.size() == lines.size() && group_matches_at(pattern, head, lines, 0, work), 0};
  }
  const Group& tail = groups.back();
  if (head.size() + tail.size() > lines.size()) return {false, groups.size() - 1};
  if (!group_matches_at(pattern, head, lines, 0, work)) return {false, 0};
  const std::size_t end = lines.size() - tail.size();
  std::size_t pos = head.size();
  for (std::size_t g = 1; g + 1 < groups.size(); ++g) {
    const Group& group = groups[g];
    bool placed = false;
    for (std::size_t at = pos; at + group.size() <= end && !work.spent(); ++at) {
      if (group_matches_at(pattern, group, lines, at, work)) {
        pos = at + group.size();
        placed = true;
        break;
      }
    }
    if (!placed) return {false, g};
  }
  if (!group_matches_at(pattern, tail, lines, end, work)) return {false, groups.size() - 1};
  return {true, 0};
}

// Alignments larger than this many cells are not searched; the middle is then written as
// received, after the block's `...` lines.
constexpr std::size_t kMaxCells = std::size_t{1} << 20;

// The received lines in the block's terms. Lines of the block that match received lines in order
// stay as they are (their wildcards with them), `...` lines stay and stand for received lines
// around them, and the rest is written as received: of all such alignments, one with the fewest
// edits, where an edit is a block line dropped, a received line written out, or a block line
// replaced by a received one.
std::vector<TextLine> aligned(const std::vector<PatternLine>& pattern,
                              const std::vector<TextLine>& lines, Work& work) {
  // The ends that match line for line are taken as they are; no alignment can do better there.
  std::size_t i0 = 0;
  std::size_t j0 = 0;
  while (i0 < pattern.size() && j0 < lines.size() && !pattern[i0].any_lines &&
         line_matches(pattern[i0], lines[j0].text, work)) {
    ++i0;
    ++j0;
  }
  std::size_t i1 = pattern.size();
  std::size_t j1 = lines.size();
  while (i1 > i0 && j1 > j0 && !pattern[i1 - 1].any_lines &&
         line_matches(pattern[i1 - 1], lines[j1 - 1].text, work)) {
    --i1;
    --j1;
  }

  std::vector<TextLine> out;
  for (std::size_t k = 0; k < i0; ++k) out.push_back({pattern[k].text, lines[k].ending});
  const std::size_t m = i1 - i0;
  const std::size_t n = j1 - j0;
  if ((m + 1) * (n + 1) > kMaxCells) {
    for (std::size_t i = i0; i < i1; ++i) {
      if (pattern[i].any_lines) out.push_back({kAnyLines, Ending::lf});
    }
    out.insert(out.end(), lines.begin() + j0, lines.begin() + j1);
  } else {
    // cost[i][j]: lines written for pattern[i0+i..i1) against lines[j0+j..j1).
    std::vector<std::uint32_t> cost((m + 1) * (n + 1));
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
      return cost[i * (n + 1) + j];
    };
    for (std::size_t i = m + 1; i-- > 0;) {
      for (std::size_t j = n + 1; j-- > 0;) {
        if (i == m) {
          at(i, j) = static_cast<std::uint32_t>(n - j);
          continue;
        }
        const PatternLine& p = pattern[i0 + i];
        if (p.any_lines) {
          at(i, j) = j < n ? std::min(at(i + 1, j), at(i, j + 1)) : at(i + 1, j);
          continue;
        }
        std::uint32_t best = 1 + at(i + 1, j);
        if (j < n) {
          best = std::min(best, 1 + std::min(at(i, j + 1), at(i + 1, j + 1)));
          if (line_matches(p, lines[j0 + j].text, work)) best = std::min(best, at(i + 1, j + 1));
        }
        at(i, j) = best;
      }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < m || j < n) {
      const TextLine* line = j < n ? &lines[j0 + j] : nullptr;
      if (i == m) {
        out.push_back(*line);
        ++j;
        continue;
      }
      const PatternLine& p = pattern[i0 + i];
      if (p.any_lines) {
        // On a tie the lines go to what follows the `...`, so that a changed line is written out
        // where it was and not hidden under the `...`.
        if (line && at(i, j) == at(i, j + 1) && at(i, j) != at(i + 1, j)) {
          ++j;  // stands under the `...`
        } else {
          out.push_back({kAnyLines, Ending::lf});
          ++i;
        }
        continue;
      }
      if (line && at(i, j) == at(i + 1, j + 1) && line_matches(p, line->text, work)) {
        out.push_back({p.text, line->ending});
        ++i;
        ++j;
      } else if (line && at(i, j) == 1 + at(i + 1, j + 1)) {
        out.push_back(*line);  // in place of the block's line
        ++i;
        ++j;
      } else if (line && at(i, j) == 1 + at(i, j + 1)) {
        out.push_back(*line);
        ++j;
      } else {
        ++i;  // this line of the block has no received line any more
      }
    }
  }
  for (std::size_t k = i1; k < pattern.size(); ++k) {
    out.push_back({pattern[k].text, lines[j1 + (k - i1)].ending});
  }
  return out;
}

std::string joined(const std::vector<TextLine>& lines, bool with_endings) {
  std::string out;
  for (const TextLine& line : lines) {
    out += line.text;
    if (!with_endings || line.ending == Ending::lf) {
      out += '\n';
    } else if (line.ending == Ending::crlf) {
      out += "\r\n";
    }
  }
  return out;
}

// The received lines in the block's terms. When matching ran out of work, before the alignment or
// during it, no line of the block can be trusted to match, and the lines are given as received.
std::vector<TextLine> in_block_terms(const std::vector<PatternLine>& pattern,
                                     const std::vector<TextLine>& lines, Work& work) {
  if (!work.spent()) {
    std::vector<TextLine> out = aligned(pattern, lines, work);
    if (!work.spent()) return out;
  }
  return lines;
}

bool all_lf(const std::vector<TextLine>& lines) {
  return std::all_of(lines.begin(), lines.end(),
                     [](const TextLine& line) { return line.ending == Ending::lf; });
}

std::string shown_line(std::string_view text) {
  return "`" + visible_line(text) + "`";
}

}  // namespace

std::optional<TextMismatch> match_text(const ExpectedText& expected, std::string_view received,
                                       std::span<const Redaction> redactions) {
  const std::string redacted = redact(received, redactions);
  const std::vector<TextLine> lines = received_lines(redacted);
  const std::vector<PatternLine> pattern = pattern_of(expected);
  const bool bytes = expected.compare == Compare::bytes;
  const bool contains = expected.compare == Compare::contains;
  Work work;
  const Fit found = fit(pattern, lines, work);
  if (found.fits) {
    if (!bytes) return std::nullopt;
    const auto odd = std::find_if(lines.begin(), lines.end(),
                                  [](const TextLine& line) { return line.ending != Ending::lf; });
    if (odd == lines.end()) return std::nullopt;
    return TextMismatch{odd->ending == Ending::crlf
                            ? "ends lines with CR LF, and the block compares bytes"
                            : "has no line feed at its end, and the block compares bytes",
                        joined(in_block_terms(pattern, lines, work), true), expected.text};
  }
  if (work.spent()) {
    return TextMismatch{
        "could not be matched within the work allowed (" + std::to_string(kMatchWork >> 20) +
            " MiB of lines compared); use fewer `...` lines",
        joined(lines, false), contains ? std::optional(expected.text) : std::nullopt};
  }
  if (contains) {
    // Group g of a contains pattern is line g of the block.
    std::string_view text = expected.text;
    for (std::size_t g = 1; g < found.failed_group; ++g) text.remove_prefix(text.find('\n') + 1);
    const std::string_view line = text.substr(0, text.find('\n'));
    return TextMismatch{"does not contain " + shown_line(line) +
                            (found.failed_group > 1 ? " after the block's lines before it" : ""),
                        joined(lines, false), expected.text};
  }
  const std::vector<TextLine> terms = in_block_terms(pattern, lines, work);
  TextMismatch mismatch{"differs from the block", joined(terms, bytes), std::nullopt};
  if (bytes && !all_lf(terms)) mismatch.recorded = joined(terms, false);
  return mismatch;
}

std::string recorded_text(const ExpectedText& expected, std::string_view received,
                          std::span<const Redaction> redactions) {
  if (expected.compare == Compare::contains) return expected.text;
  const auto mismatch = match_text(expected, received, redactions);
  return mismatch ? mismatch->body() : expected.text;
}

std::string mismatch_summary(std::string_view file, std::string_view what,
                             const ExpectedText& expected, const TextMismatch& mismatch) {
  return std::string(file) + ":" + std::to_string(expected.place.line) + ": " + std::string(what) +
         " " + mismatch.reason;
}

std::string mismatch_diff(std::string_view file, std::string_view what,
                          const ExpectedText& expected, const TextMismatch& mismatch) {
  return unified_diff(expected.text, mismatch.received,
                      std::string(file) + ":" + std::to_string(expected.place.line),
                      "received " + std::string(what));
}

}  // namespace golden
