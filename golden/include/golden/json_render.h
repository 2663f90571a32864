#pragma once
// Received JSON values written back as text for failure messages. Neither renderer recurses per
// level of nesting, so any value the reader accepted can be rendered.

#include <string>

#include "golden/json.h"

namespace golden {

// A debug form that names each JSON type, so that null, a number and a string are told apart:
// Null, Bool(true), Number(1.5), String("text"), Array([...]), Object({"key": ...}).
std::string debug_text(const Json& value);

// Compact JSON text: no white space between tokens, members in the order they were read, invalid
// UTF-8 inside strings replaced by U+FFFD.
std::string compact_json(const Json& value);

}  // namespace golden
