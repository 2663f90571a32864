// JSON string escaping and the shortest round-trip number format.

#include "format/json_text.h"

#include "text/escape.h"

namespace harness {

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  text::append_escaped(out, text, {.backspace_and_form_feed = true});
  return out;
}

}  // namespace harness
