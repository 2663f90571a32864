// XML attribute escaping and CDATA sections for the JUnit report.

#include "format/xml_text.h"

#include "text/text.h"

namespace harness {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(from, start);
    if (at == std::string::npos) break;
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start);
  text = std::move(out);
}

}  // namespace

std::string xml_safe_text(std::string_view bytes) {
  const std::string valid = text::utf8_lossy(bytes);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += "\xE2\x90";  // U+2400 + c
      out += static_cast<char>(0x80 + c);
    } else if (c == 0xEF && valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
               (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
      out += "\xEF\xBF\xBD";
      i += 2;
    } else {
      out += valid[i];
    }
  }
  return out;
}

std::string xml_attribute_escape(std::string_view value) {
  std::string out;
  for (char c : xml_safe_text(value)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string to_cdata(std::string_view output) {
  std::string text = xml_safe_text(output);
  replace_all(text, "]]>", "]]]]><![CDATA[>");
  replace_all(text, "<?", "<]]><![CDATA[?");
  // Each line gets its own section, with the line feed written as a character reference between
  // sections, and the sections of empty inner lines are left out. Building the sections per line
  // (rather than deleting "<![CDATA[]]>" afterwards) gives the same bytes but keeps output that
  // itself holds "<![CDATA[" before a line break intact.
  std::string out = "<![CDATA[";
  std::size_t brk = text.find('\n');
  out.append(text, 0, brk);
  out += "]]>";
  while (brk != std::string::npos) {
    out += "&#xA;";
    const std::size_t start = brk + 1;
    brk = text.find('\n', start);
    const std::string_view line = std::string_view(text).substr(start, brk - start);
    // The last section stays even when empty: it is the one that closes the text.
    if (!line.empty() || brk == std::string::npos) {
      out += "<![CDATA[";
      out += line;
      out += "]]>";
    }
  }
  return out;
}

}  // namespace harness
