#pragma once
// The help output, laid out from the option table.

#include <string>
#include <string_view>

#include "option_table.h"

namespace harness {

// The whole help, ending with a line end. `program` is the program's name as received; callers
// pass "..." when the argument list was empty.
std::string help_text(std::string_view program);

// One option's block, without a closing line end.
std::string option_block(const OptionRow& option);

// Lays out a help text: trimmed, split into lines, each line's words re-flowed greedily into rows
// of at most `width` characters, rows joined by a line end and `indent`.
std::string reflow(std::string_view text, std::size_t width, std::string_view indent);

}  // namespace harness
