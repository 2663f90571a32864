#pragma once
// Bless for case files: the file's text with its expectations rewritten from what the steps
// received, every other byte kept. Writing the result is the caller's
// (platform::write_file_atomic).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "golden/case_file.h"
#include "golden/case_redact.h"

namespace golden {

// What one step got back.
struct StepReceived {
  std::int32_t exit_code = 0;
  std::string out;
  std::string err;
  // One per CaseStep::files, in that order: the file's bytes after the step, nullopt when there
  // was no file to read.
  std::vector<std::optional<std::string>> files;
};

// An expectation the rewrite could not make hold, and why.
struct Unrecorded {
  std::size_t line = 0;
  std::string why;
  bool operator==(const Unrecorded&) const = default;
};

struct CaseRewrite {
  std::string text;                    // the new file; equal to the old one when nothing changed
  std::vector<Unrecorded> unrecorded;  // expectations that still do not hold in `text`
  CaseFile file;                       // `text` as read, the same steps in the same order
};

// Rewrites, for each step that has a received entry (steps after the last entry stay as they
// are): an `# exit:` number that differs, and the body of every stdout, stderr and contents
// block that does not match, as recorded_text writes it (placeholders for the paths, the block's
// wildcards and `...` lines kept where they still match). A body that would hold a closing fence
// gets longer fences; the block keeps the file's line ends. Blocks that match, contains blocks
// and exists and absent lists are left as they are.
//
// The result is read back and judged against the same received output, and every expectation
// that still fails is listed: a contains block or a bytes block that cannot hold what came (CR
// LF, a missing final line feed), a file that was not there, bytes that are not UTF-8 (such a
// body is not written). So a rewrite of the rewritten text with the same output changes nothing.
CaseRewrite rewrite_case_file(std::string_view text, const CaseFile& file,
                              std::span<const StepReceived> received,
                              std::span<const Redaction> redactions);

}  // namespace golden
