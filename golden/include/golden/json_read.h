#pragma once
// Reading one JSON document out of a program's output.

#include <string>
#include <string_view>

#include "base/result.h"
#include "golden/json.h"

namespace golden {

// Exactly one JSON value after removing leading and trailing White_Space, or the reader's
// description of what is wrong with the text: a syntax error with its line and column, or a value
// the reader cannot hold (a number out of range). Never throws a reader exception, and neither
// reading nor freeing the value recurses per level of nesting. The input must be valid UTF-8.
base::Result<Json, std::string> read_json(std::string_view text);

}  // namespace golden
