#pragma once
// JSON text for the machine-readable reports: string escaping (defined with the JSON report, in
// json.cpp) and the number format.

#include <string>
#include <string_view>

#include "number_text.h"  // the number format of the JSON report

namespace harness {

// Escapes byte by byte: '"' and '\\' with a backslash, \b \t \n \f \r by name, the other control
// characters and DEL as \u00XX; every other byte stays as it is.
std::string json_escape(std::string_view text);

}  // namespace harness
