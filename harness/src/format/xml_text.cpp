// XML attribute escaping and CDATA sections for the JUnit report.

#include "format/xml_text.h"

#include <string>
#include <string_view>

#include "text/text.h"

namespace harness {
namespace {

// How many bytes at `i` of valid UTF-8 XML does not allow as they are: 1 for a control character
// other than tab, line feed and carriage return, 3 for the noncharacters U+FFFE and U+FFFF, else 0.
std::size_t unsafe_length(std::string_view valid, std::size_t i) {
  const auto c = static_cast<unsigned char>(valid[i]);
  if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return 1;
  if (c == 0xEF && valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
      (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
    return 3;
  }
  return 0;
}

}  // namespace

std::string xml_safe_text(std::string_view bytes) {
  const std::string valid = text::utf8_lossy(bytes);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    switch (unsafe_length(valid, i)) {
      case 1:
        out += "\xE2\x90";  // U+2400 + the control code
        out += static_cast<char>(0x80 + valid[i]);
        break;
      case 3:
        out += "\xEF\xBF\xBD";
        i += 2;
        break;
      default:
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

namespace {

// Whether xml_safe_text leaves the bytes as they are.
bool xml_safe_already(std::string_view bytes, bool known_utf8) {
  if (!known_utf8 && !text::is_valid_utf8(bytes)) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (unsafe_length(bytes, i) != 0) return false;
  }
  return true;
}

// One line's text inside a section: "]]>" split across two sections, "<?" likewise. Neither
// can start inside the other, so only the one just written out is searched for again.
void write_section_text(ReportSink& sink, std::string_view line) {
  std::size_t end = line.find("]]>");
  std::size_t pi = line.find("<?");
  std::size_t done = 0;
  while (end != std::string_view::npos || pi != std::string_view::npos) {
    if (end < pi) {
      sink.write(line.substr(done, end - done));
      sink.write("]]]]><![CDATA[>");
      done = end + 3;
      end = line.find("]]>", done);
    } else {
      sink.write(line.substr(done, pi - done));
      sink.write("<]]><![CDATA[?");
      done = pi + 2;
      pi = line.find("<?", done);
    }
  }
  sink.write(line.substr(done));
}

// Sections of safe text. Each line gets its own section, with the line feed written as a
// character reference between sections, and the sections of empty inner lines are left out.
// Building the sections per line (rather than deleting "<![CDATA[]]>" afterwards) keeps output
// that itself holds "<![CDATA[" before a line break intact.
void write_sections(ReportSink& sink, std::string_view text) {
  sink.write("<![CDATA[");
  std::size_t brk = text.find('\n');
  write_section_text(sink, text.substr(0, brk));
  sink.write("]]>");
  while (brk != std::string_view::npos) {
    sink.write("&#xA;");
    const std::size_t start = brk + 1;
    brk = text.find('\n', start);
    const std::string_view line = text.substr(start, brk - start);
    // The last section stays even when empty: it is the one that closes the text.
    if (!line.empty() || brk == std::string_view::npos) {
      sink.write("<![CDATA[");
      write_section_text(sink, line);
      sink.write("]]>");
    }
  }
}

class StringSink final : public ReportSink {
 public:
  explicit StringSink(std::string& text) : text_(text) {}
  void write(std::string_view bytes) override { text_ += bytes; }
  void flush() override {}
  void set_foreground(Colour) override {}
  void reset() override {}

 private:
  std::string& text_;
};

}  // namespace

void write_cdata(ReportSink& sink, std::string_view output, bool known_utf8) {
  if (xml_safe_already(output, known_utf8)) {
    write_sections(sink, output);
  } else {
    write_sections(sink, xml_safe_text(output));
  }
}

std::string to_cdata(std::string_view output) {
  std::string out;
  StringSink sink(out);
  write_cdata(sink, output);
  return out;
}

}  // namespace harness
