#pragma once
// Judging what a program wrote against an expected block of a case file, and the text that block
// would hold to describe it: the diff of a mismatch and bless both show the received bytes that
// way, with the block's own wildcards kept wherever they still match.
//
// In a block, `[HOME]` and `[KELDA]` stand for the sandbox home and the program, `[..]` for any
// run of characters inside one line, and a line holding only `...` for any number of lines, none
// included. The received bytes have the paths replaced by their placeholders first (redact), so
// placeholders compare as the plain text they then are.
//
// Matching never backtracks: a block is cut at its `...` lines into groups of lines and each
// line at its `[..]` into literal pieces, and each group (each piece) is taken at the first place
// it fits after the one before. For these patterns the first fit is always a right choice, so the
// work is at most (received lines x block lines) line comparisons, however many wildcards there
// are; beyond kMatchWork bytes compared the block counts as not matching, with a reason that says
// so.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "golden/case_file.h"
#include "golden/case_redact.h"

namespace golden {

// Bytes of received lines looked at before a block gives up on matching.
inline constexpr std::size_t kMatchWork = 64u << 20;

struct TextMismatch {
  std::string reason;  // completes "stdout ...": "differs from the block", ...
  // What was received as the block would hold it (see recorded_text), for the diff: with the
  // line ends received when the block compares bytes, with LF otherwise.
  std::string received;
  // What bless records instead, when that is not `received`: the block's own text for a contains
  // block and for a bytes block that matches but for its line ends, `received` with LF line ends
  // for a bytes block that got other ends.
  std::optional<std::string> recorded;

  // The body bless writes for the block: recorded_text of the same bytes.
  const std::string& body() const { return recorded ? *recorded : received; }
};

// Nothing when `received` (raw bytes) satisfies the block, otherwise why not.
std::optional<TextMismatch> match_text(const ExpectedText& expected, std::string_view received,
                                       std::span<const Redaction> redactions);

// The body the block should hold to describe `received`: the block's text itself when it
// matches; otherwise the received lines, redacted, with the block's lines kept where they match
// a received line in the same order (their wildcards with them) and every `...` line kept.
// A contains block is never rewritten: its text is returned as it is. When matching runs out of
// work, the received lines as they are (redacted).
std::string recorded_text(const ExpectedText& expected, std::string_view received,
                          std::span<const Redaction> redactions);

// "<file>:<line>: <what> <reason>", where `what` names the stream or file ("stdout").
std::string mismatch_summary(std::string_view file, std::string_view what,
                             const ExpectedText& expected, const TextMismatch& mismatch);

// The unified diff from the block to the received text as the block would hold it, headed
// "--- <file>:<line>" and "+++ received <what>".
std::string mismatch_diff(std::string_view file, std::string_view what,
                          const ExpectedText& expected, const TextMismatch& mismatch);

}  // namespace golden
