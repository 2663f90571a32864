#pragma once
// Text pieces of the JUnit report: attribute values and CDATA sections.

#include <string>
#include <string_view>

#include "terminal/sink.h"

namespace harness {

// Makes any bytes into text that XML 1.0 allows: invalid UTF-8 becomes U+FFFD, the noncharacters
// U+FFFE and U+FFFF become U+FFFD, and control characters other than tab, line feed and carriage
// return (which XML forbids even as references) become their visible Control Pictures,
// U+2400 + code (so ESC shows as U+241B).
std::string xml_safe_text(std::string_view bytes);

// An attribute value: xml_safe_text, then & < > " as entities and line feed as "&#xA;", which
// keeps the document on one line. Nothing else is escaped: carriage return and tab stay as they
// are, as the report format fixes it.
std::string xml_attribute_escape(std::string_view value);

// Captured output as CDATA sections on one line: xml_safe_text, then "]]>" split across two
// sections, "<?" split likewise, each line feed written as "&#xA;" and each carriage return as
// "&#xD;" between sections, and the empty sections of empty inner lines dropped (the first and
// last sections always stand).
std::string to_cdata(std::string_view output);

// The same, written to the sink piece by piece from where the output is held: no copy of it is
// made unless xml_safe_text has something to change. `known_utf8`: the output is known to be
// valid UTF-8, so that it is not checked again.
void write_cdata(ReportSink& sink, std::string_view output, bool known_utf8 = false);

}  // namespace harness
