#pragma once
// Reading a case file: its text becomes a CaseFile, or the first thing wrong with it.

#include <string_view>

#include "base/result.h"
#include "golden/case_file.h"

namespace golden {

// The case the text describes. Everything the reader does not know is an error, never skipped:
// a block of an unknown kind, a fence that would not start a block here (indented, in a list or a
// quote), a block never closed, a step without a command, a file that checks nothing, an exit
// code that is no 32-bit number, a path that leaves the home, text that is not UTF-8. One pass
// over the text; the time taken grows with its size and nothing else.
base::Result<CaseFile, CaseFileError> read_case_file(std::string_view text);

}  // namespace golden
