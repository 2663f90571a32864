// The JSON and XML text escapers: whatever the bytes, the JSON string holds no raw control
// character or unescaped quote, and the XML texts are valid UTF-8 without the characters XML 1.0
// forbids, with no "]]>" inside a CDATA section.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/json_text.h"
#include "format/xml_text.h"
#include "text/text.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

bool json_string_body_ok(std::string_view escaped) {
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const auto c = static_cast<unsigned char>(escaped[i]);
    if (c < 0x20 || c == 0x7f || c == '"') return false;
    if (c == '\\') {
      if (++i == escaped.size()) return false;
      if (std::string_view("\"\\/bfnrtu").find(escaped[i]) == std::string_view::npos) return false;
    }
  }
  return true;
}

bool xml_chars_ok(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  // U+FFFE and U+FFFF are not XML characters either.
  if (text.find("\xEF\xBF\xBE") != std::string_view::npos) return false;
  if (text.find("\xEF\xBF\xBF") != std::string_view::npos) return false;
  return text::is_valid_utf8(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  require(json_string_body_ok(harness::json_escape(bytes)));
  require(xml_chars_ok(harness::xml_safe_text(bytes)));
  const std::string attribute = harness::xml_attribute_escape(bytes);
  require(xml_chars_ok(attribute));
  require(attribute.find_first_of("<>\"\n") == std::string::npos);
  const std::string cdata = harness::to_cdata(bytes);
  require(xml_chars_ok(cdata));
  // Outside the section markers, the only text allowed is character references.
  std::size_t at = 0;
  while (at < cdata.size()) {
    if (cdata.compare(at, 9, "<![CDATA[") == 0) {
      const std::size_t end = cdata.find("]]>", at + 9);
      require(end != std::string::npos);
      at = end + 3;
    } else {
      require(cdata.compare(at, 5, "&#xA;") == 0 || cdata.compare(at, 5, "&#xD;") == 0);
      at += 5;
    }
  }
  return 0;
}
