/*
 * Escapes in one pass: each byte is tried against the short escapes first, then the control range,
 * and is otherwise copied to the caller's string.
 */
#include "text/escape.h"

namespace text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The short escape of `c` in `style`, or empty when it has none.
std::string_view short_escape(char c, EscapeStyle style) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\b':
      return style.backspace_and_form_feed ? "\\b" : "";
    case '\f':
      return style.backspace_and_form_feed ? "\\f" : "";
    case '\0':
      return style.nul_as_zero ? "\\0" : "";
    default:
      return "";
  }
}

void append_control(std::string& out, unsigned char byte, ControlEscape form) {
  if (form == ControlEscape::four_hex) {
    out += "\\u00";
    out += kHex[byte >> 4];
  } else {
    out += "\\u{";
    if (byte >= 0x10) out += kHex[byte >> 4];
  }
  out += kHex[byte & 0xf];
  if (form == ControlEscape::braced) out += '}';
}

}  // namespace

void append_escaped(std::string& out, std::string_view bytes, EscapeStyle style) {
  for (const char c : bytes) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the < 0x20 test
    // below.
    const auto byte = static_cast<unsigned char>(c);
    if (const std::string_view escape = short_escape(c, style); !escape.empty()) {
      out += escape;
    } else if (byte < 0x20 || byte == 0x7f) {
      append_control(out, byte, style.control);
    } else {
      out += c;
    }
  }
}

std::string double_quoted(std::string_view bytes, EscapeStyle style) {
  std::string out;
  // Exact when nothing needs escaping; each escape makes the result longer.
  out.reserve(bytes.size() + 2);
  out += '"';
  append_escaped(out, bytes, style);
  out += '"';
  return out;
}

}  // namespace text
