#pragma once
// Backslash escaping of bytes for quoted text: the JSON reports, failure messages and the suite's
// "right:" values all write strings this way and differ only in a few rules.

#include <string>
#include <string_view>

namespace text {

// How a control byte (below 0x20) or DEL is written when it has no short escape of its own.
enum class ControlEscape {
  four_hex,  // \u00XX with two lowercase hex digits, as JSON writes it
  braced,    // \u{X} with the lowercase hex digits, no leading zero
};

// The rules where escapers differ; the rest is common to all of them.
struct EscapeStyle {
  bool backspace_and_form_feed = false;  // \b and \f by name
  bool nul_as_zero = false;              // NUL as \0
  ControlEscape control = ControlEscape::four_hex;
};

// Appends `bytes` with '"' and '\\' preceded by a backslash, line feed, carriage return and tab
// as \n \r \t, the style's short escapes, other control bytes and DEL in the style's form; every
// other byte (UTF-8 or not) as it is.
void append_escaped(std::string& out, std::string_view bytes, EscapeStyle style);

// `bytes` escaped as above, between double quotes.
std::string double_quoted(std::string_view bytes, EscapeStyle style);

}  // namespace text
