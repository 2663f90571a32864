// Case files as the reader and bless take them. Reading never crashes and every error names a
// line. For a file read, received output is made up from the file's own blocks and the rewrite
// checked: its result reads back, a rewrite of it with the same output changes nothing, and
// what it records for a text block matches what was received.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "golden/case_match.h"
#include "golden/case_read.h"
#include "golden/case_rewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto require = [](bool condition) {
    if (!condition) __builtin_trap();
  };
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto file = golden::read_case_file(text);
  if (!file) {
    require(file.error().line >= 1 && !file.error().what.empty());
    return 0;
  }
  const std::vector<golden::Redaction> redactions = golden::path_redactions("/h", "/p/kelda");
  // Each step receives its blocks crossed over (stdout gets the stderr block's text, and so
  // on), with a path in it, so that most blocks change.
  std::vector<golden::StepReceived> received;
  for (std::size_t s = 0; s < file->steps.size(); ++s) {
    const golden::CaseStep& step = file->steps[s];
    golden::StepReceived r;
    r.exit_code = static_cast<std::int32_t>(s);
    r.out = (step.err ? step.err->text : std::string()) + "/h/x\r\n";
    r.err = step.out ? step.out->text : std::string(text.substr(0, 64));
    for (std::size_t k = 0; k < step.files.size(); ++k) {
      if (k % 2 == 0)
        r.files.emplace_back(r.out + step.files[k].content.text);
      else
        r.files.emplace_back(std::nullopt);
    }
    if (step.out && step.out->compare == golden::Compare::text) {
      const std::string recorded = golden::recorded_text(*step.out, r.out, redactions);
      golden::ExpectedText again = *step.out;
      again.text = recorded;
      require(!golden::match_text(again, r.out, redactions).has_value());
    }
    received.push_back(std::move(r));
  }
  const golden::CaseRewrite first = golden::rewrite_case_file(text, *file, received, redactions);
  const auto reread = golden::read_case_file(first.text);
  require(reread.has_value());
  require(reread->steps.size() == file->steps.size());
  const golden::CaseRewrite second =
      golden::rewrite_case_file(first.text, *reread, received, redactions);
  require(second.text == first.text);
  require(second.unrecorded == first.unrecorded);
  return 0;
}
