// Bless for case files: edits at the places the reader noted, applied in one pass over the text,
// then the result read back and judged again.

#include "golden/case_rewrite.h"

#include <algorithm>
#include <utility>

#include "case_fence.h"
#include "golden/case_match.h"
#include "golden/case_read.h"
#include "text/text.h"

namespace golden {

namespace {

struct Edit {
  TextSpan span;
  std::string bytes;
};

// A body as the file holds it: every line ended as the block's lines are.
std::string in_file_form(std::string_view body, bool crlf) {
  if (!crlf) return std::string(body);
  std::string out;
  out.reserve(body.size() + body.size() / 16);
  for (const char c : body) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The longest run of `mark` in the body that the reader would take for a closing fence, each line
// seen as the reader will see it: in an LF file a CR before the line feed is part of the line end
// (in a CR LF file in_file_form adds the CR that the reader drops).
std::size_t longest_closing_run(std::string_view body, char mark, bool crlf) {
  std::size_t longest = 0;
  while (!body.empty()) {
    const std::size_t end = std::min(body.find('\n'), body.size());
    std::string_view line = body.substr(0, end);
    body.remove_prefix(std::min(end + 1, body.size()));
    if (!crlf && line.ends_with('\r')) line.remove_suffix(1);
    if (const auto run = closing_run(line, mark)) longest = std::max(longest, run->length);
  }
  return longest;
}

class Rewriter {
 public:
  Rewriter(std::string_view text, std::span<const Redaction> redactions)
      : text_(text), redactions_(redactions) {}

  void exit_code(const CaseStep& step, std::int32_t received) {
    if (step.exit && step.exit->code != received) {
      edits_.push_back({step.exit->digits, std::to_string(received)});
    }
  }

  void block(const ExpectedText& expected, std::string_view received) {
    if (expected.compare == Compare::contains) return;
    const auto mismatch = match_text(expected, received, redactions_);
    if (!mismatch) return;
    const std::string& body = mismatch->body();
    if (body == expected.text) return;       // nothing the block can say better (bytes: line ends)
    if (!text::is_valid_utf8(body)) return;  // a case file is UTF-8 text; the check says so
    const BlockPlace& place = expected.place;
    const char mark = text_[place.open_fence.begin];
    const std::size_t length = place.open_fence.end - place.open_fence.begin;
    const std::size_t run = longest_closing_run(body, mark, place.crlf);
    if (run >= length) {
      const std::string fence(run + 1, mark);
      edits_.push_back({place.open_fence, fence});
      edits_.push_back({place.close_fence, fence});
    }
    edits_.push_back({place.body, in_file_form(body, place.crlf)});
  }

  std::string applied() {
    std::sort(edits_.begin(), edits_.end(),
              [](const Edit& a, const Edit& b) { return a.span.begin < b.span.begin; });
    std::string out;
    std::size_t pos = 0;
    for (const Edit& edit : edits_) {
      out.append(text_.substr(pos, edit.span.begin - pos));
      out += edit.bytes;
      pos = edit.span.end;
    }
    out.append(text_.substr(pos));
    return out;
  }

 private:
  std::string_view text_;
  std::span<const Redaction> redactions_;
  std::vector<Edit> edits_;
};

std::string_view file_received(const StepReceived& received, std::size_t k) {
  return k < received.files.size() && received.files[k] ? std::string_view(*received.files[k])
                                                        : std::string_view();
}

bool file_was_there(const StepReceived& received, std::size_t k) {
  return k < received.files.size() && received.files[k].has_value();
}

// Every expectation of the steps received that does not hold in `file`.
std::vector<Unrecorded> still_failing(const CaseFile& file, std::span<const StepReceived> received,
                                      std::span<const Redaction> redactions) {
  std::vector<Unrecorded> out;
  const auto judge = [&](const ExpectedText& expected, std::string_view bytes, std::string what) {
    auto mismatch = match_text(expected, bytes, redactions);
    if (!mismatch) return;
    std::string why = what + " " + mismatch->reason;
    if (!text::is_valid_utf8(mismatch->body())) {
      why += " (and is not UTF-8 text, which a case file cannot hold)";
    }
    out.push_back({expected.place.line, std::move(why)});
  };
  for (std::size_t s = 0; s < file.steps.size() && s < received.size(); ++s) {
    const CaseStep& step = file.steps[s];
    if (step.exit && step.exit->code != received[s].exit_code) {
      out.push_back({step.exit->line, "exit code is " + std::to_string(received[s].exit_code)});
    }
    if (step.out) judge(*step.out, received[s].out, "stdout");
    if (step.err) judge(*step.err, received[s].err, "stderr");
    for (std::size_t k = 0; k < step.files.size(); ++k) {
      const ExpectedFile& expected = step.files[k];
      if (!file_was_there(received[s], k)) {
        out.push_back({expected.content.place.line,
                       "file " + expected.path + " was not there after the step"});
        continue;
      }
      judge(expected.content, file_received(received[s], k), "file " + expected.path);
    }
  }
  return out;
}

}  // namespace

CaseRewrite rewrite_case_file(std::string_view text, const CaseFile& file,
                              std::span<const StepReceived> received,
                              std::span<const Redaction> redactions) {
  Rewriter rewriter(text, redactions);
  for (std::size_t s = 0; s < file.steps.size() && s < received.size(); ++s) {
    const CaseStep& step = file.steps[s];
    rewriter.exit_code(step, received[s].exit_code);
    if (step.out) rewriter.block(*step.out, received[s].out);
    if (step.err) rewriter.block(*step.err, received[s].err);
    for (std::size_t k = 0; k < step.files.size(); ++k) {
      if (file_was_there(received[s], k)) {
        rewriter.block(step.files[k].content, file_received(received[s], k));
      }
    }
  }
  CaseRewrite result{rewriter.applied(), {}, {}};
  auto again = read_case_file(result.text);
  if (!again || again->steps.size() != file.steps.size()) {
    // Cannot happen for a text the reader took; if it does, nothing is better than a broken file.
    result.unrecorded.push_back({again ? 1 : again.error().line,
                                 "the rewritten file does not read back" +
                                     (again ? std::string() : " (" + again.error().what + ")") +
                                     "; nothing was rewritten"});
    result.text = std::string(text);
    result.file = file;
    return result;
  }
  result.unrecorded = still_failing(*again, received, redactions);
  result.file = std::move(*again);
  return result;
}

}  // namespace golden
