// The line diff of a failed golden comparison. The edit script comes from dtl; hunks, escaping
// and elision are done here, to keep the output bounded and readable.

#include "golden/diff.h"

#include <algorithm>
#include <dtl/dtl.hpp>
#include <unordered_map>
#include <vector>

#include "text/text.h"

namespace golden {

namespace {

// Lines with their line feed; a final line without one stays as it is.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
  if (length > bytes.size()) return 0;
  return text::is_valid_utf8(bytes.substr(0, length)) ? length : 0;
}

void append_hex(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xf];
}

struct Edit {
  dtl::edit_t type;
  std::string_view line;
};

struct Hunk {
  std::size_t first = 0;  // edits [first, last)
  std::size_t last = 0;
};

// dtl keeps every point of its search (24 bytes each), about (P + 1)(delta + P + 1) of them for P
// deletions beyond the difference in length: 0.9 s and 24 MB for 1000 lines that all differ.
// Beyond this many points the middle is shown as replaced, which is what a person reads there
// anyway.
constexpr long long kMaxSearchPoints = 200'000;
// The distance-only pass costs time in proportion to (N + M)·P (about 10 ns each: 2 s for 10000
// lines that all differ). Lines of one side missing from the other give a lower bound on P that
// costs one pass; beyond this much work the middle is shown as replaced without asking dtl, and
// so is a middle longer than kMaxMiddleLines.
constexpr std::size_t kMaxSearchSteps = 10'000'000;
constexpr std::size_t kMaxMiddleLines = 20'000;

using Lines = std::vector<std::string_view>;

// How many lines of a are not matched by an equal line of b: at least that many deletions.
std::size_t unmatched_lines(const Lines& a, const Lines& b) {
  std::unordered_map<std::string_view, std::size_t> available;
  for (const std::string_view line : b) ++available[line];
  std::size_t unmatched = 0;
  for (const std::string_view line : a) {
    auto found = available.find(line);
    if (found == available.end() || found->second == 0) {
      ++unmatched;
    } else {
      --found->second;
    }
  }
  return unmatched;
}

void append_replaced(const Lines& a, const Lines& b, std::vector<Edit>& edits) {
  for (const std::string_view line : a) edits.push_back({dtl::SES_DELETE, line});
  for (const std::string_view line : b) edits.push_back({dtl::SES_ADD, line});
}

// The edit script turning a into b: common lines at both ends are taken as they are, the middle
// is aligned by dtl when that stays cheap.
std::vector<Edit> edit_script(const Lines& a, const Lines& b) {
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  const Lines middle_a(a.begin() + static_cast<std::ptrdiff_t>(prefix),
                       a.end() - static_cast<std::ptrdiff_t>(suffix));
  const Lines middle_b(b.begin() + static_cast<std::ptrdiff_t>(prefix),
                       b.end() - static_cast<std::ptrdiff_t>(suffix));

  std::vector<Edit> edits;
  for (std::size_t i = 0; i < prefix; ++i) edits.push_back({dtl::SES_COMMON, a[i]});
  bool aligned = false;
  if (!middle_a.empty() && !middle_b.empty() &&
      middle_a.size() + middle_b.size() <= kMaxMiddleLines &&
      (middle_a.size() + middle_b.size()) *
              std::min(unmatched_lines(middle_a, middle_b), unmatched_lines(middle_b, middle_a)) <=
          kMaxSearchSteps) {
    dtl::Diff<std::string_view, Lines> distance(middle_a, middle_b);
    distance.onOnlyEditDistance();
    distance.compose();
    const long long delta = static_cast<long long>(middle_a.size() > middle_b.size()
                                                       ? middle_a.size() - middle_b.size()
                                                       : middle_b.size() - middle_a.size());
    const long long p = (distance.getEditDistance() - delta) / 2;
    if ((p + 1) * (delta + p + 1) <= kMaxSearchPoints) {
      dtl::Diff<std::string_view, Lines> diff(middle_a, middle_b, /*deletesFirst=*/true);
      diff.compose();
      for (const auto& [line, info] : diff.getSes().getSequence()) {
        edits.push_back({info.type, line});
      }
      aligned = true;
    }
  }
  if (!aligned) append_replaced(middle_a, middle_b, edits);
  for (std::size_t i = a.size() - suffix; i < a.size(); ++i)
    edits.push_back({dtl::SES_COMMON, a[i]});
  return edits;
}

// Edits grouped into hunks: changes closer than twice the context share one hunk.
std::vector<Hunk> hunks_of(const std::vector<Edit>& edits, std::size_t context) {
  std::vector<Hunk> hunks;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    if (edits[i].type == dtl::SES_COMMON) continue;
    const std::size_t first = i > context ? i - context : 0;
    std::size_t end = i + 1;  // one past the last change of this hunk
    while (end < edits.size()) {
      std::size_t next = end;
      while (next < edits.size() && edits[next].type == dtl::SES_COMMON) ++next;
      if (next == edits.size() || next - end > 2 * context) break;
      end = next + 1;
    }
    hunks.push_back({first, std::min(edits.size(), end + context)});
    i = end - 1;
  }
  return hunks;
}

// "-a,b" in a hunk header: the first line (the one before, for an empty range) and the count,
// the count left out when it is 1.
std::string range_text(std::size_t before, std::size_t count) {
  std::string out = std::to_string(count == 0 ? before : before + 1);
  if (count != 1) out += "," + std::to_string(count);
  return out;
}

}  // namespace

std::string visible_line(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte == '\r') {
      out += "\\r";
      bytes.remove_prefix(1);
      continue;
    }
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
      append_hex(out, byte);
      bytes.remove_prefix(1);
      continue;
    }
    const std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) {
      append_hex(out, byte);
      bytes.remove_prefix(1);
      continue;
    }
    out.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return out;
}

std::string unified_diff(std::string_view expected, std::string_view received,
                         std::string_view expected_name, std::string_view received_name,
                         const DiffOptions& options) {
  if (expected == received) return {};
  const std::vector<std::string_view> a = split_lines(expected);
  const std::vector<std::string_view> b = split_lines(received);
  const std::vector<Edit> edits = edit_script(a, b);

  // Lines of each side before every edit, for the hunk headers.
  std::vector<std::size_t> a_before(edits.size() + 1, 0);
  std::vector<std::size_t> b_before(edits.size() + 1, 0);
  for (std::size_t i = 0; i < edits.size(); ++i) {
    a_before[i + 1] = a_before[i] + (edits[i].type != dtl::SES_ADD ? 1 : 0);
    b_before[i + 1] = b_before[i] + (edits[i].type != dtl::SES_DELETE ? 1 : 0);
  }

  std::string out =
      "--- " + std::string(expected_name) + "\n+++ " + std::string(received_name) + "\n";
  std::size_t shown = 0;
  std::size_t elided_changes = 0;
  for (const Hunk& hunk : hunks_of(edits, options.context)) {
    if (shown >= options.max_lines) {
      for (std::size_t i = hunk.first; i < hunk.last; ++i) {
        elided_changes += edits[i].type != dtl::SES_COMMON ? 1 : 0;
      }
      continue;
    }
    out += "@@ -" + range_text(a_before[hunk.first], a_before[hunk.last] - a_before[hunk.first]) +
           " +" + range_text(b_before[hunk.first], b_before[hunk.last] - b_before[hunk.first]) +
           " @@\n";
    ++shown;
    for (std::size_t i = hunk.first; i < hunk.last; ++i) {
      const Edit& edit = edits[i];
      if (shown >= options.max_lines) {
        elided_changes += edit.type != dtl::SES_COMMON ? 1 : 0;
        continue;
      }
      out += edit.type == dtl::SES_ADD ? '+' : edit.type == dtl::SES_DELETE ? '-' : ' ';
      std::string_view line = edit.line;
      const bool has_newline = line.ends_with('\n');
      if (has_newline) line.remove_suffix(1);
      if (line.size() > options.max_line_bytes) {
        // Cut before a character, not inside one.
        std::size_t cut = options.max_line_bytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) --cut;
        out += visible_line(line.substr(0, cut));
        out += " [... " + std::to_string(line.size() - cut) + " more bytes]";
      } else {
        out += visible_line(line);
      }
      out += '\n';
      ++shown;
      if (!has_newline) out += "\\ No newline at end of file\n";
    }
  }
  if (elided_changes > 0) {
    out += "[... " + std::to_string(elided_changes) + " more changed lines not shown]\n";
  }
  return out;
}

}  // namespace golden
