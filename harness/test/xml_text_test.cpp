// Attribute escaping and CDATA sections of the JUnit report.

#include "format/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace harness {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(XmlAttributeEscape, EscapesMarkupAndLineBreaks) {
  const TextCase cases[] = {
      {"golden_list_empty", "golden_list_empty"},
      {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
      {"say \"hi\" 'there'", "say &quot;hi&quot; 'there'"},
      {"line one\nline two", "line one&#xA;line two"},
      // Carriage returns and tabs are written as they are.
      {"a\rb\tc", "a\rb\tc"},
      {"&amp;", "&amp;amp;"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(xml_attribute_escape(c.input), c.expected);
}

TEST(XmlSafeText, ReplacesWhatXmlCannotHold) {
  const TextCase cases[] = {
      {"plain \xC3\xA9", "plain \xC3\xA9"},
      {"\t\n\r", "\t\n\r"},
      {std::string("\0", 1), "\xE2\x90\x80"},  // U+2400
      {"\x1b[31mred", "\xE2\x90\x9B[31mred"},  // U+241B
      {"\x01\x0b\x0c\x1f", "\xE2\x90\x81\xE2\x90\x8B\xE2\x90\x8C\xE2\x90\x9F"},
      {"\x7f", "\x7f"},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFE, U+FFFF
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(xml_safe_text(c.input), c.expected);
}

TEST(ToCdata, StaysOnOneLineAndNeverEndsEarly) {
  const TextCase cases[] = {
      {"", "<![CDATA[]]>"},
      {"plain", "<![CDATA[plain]]>"},
      {"a\n", "<![CDATA[a]]>&#xA;<![CDATA[]]>"},
      {"\nb", "<![CDATA[]]>&#xA;<![CDATA[b]]>"},
      {"a\n\n\nb", "<![CDATA[a]]>&#xA;&#xA;&#xA;<![CDATA[b]]>"},
      {"a\nb\n", "<![CDATA[a]]>&#xA;<![CDATA[b]]>&#xA;<![CDATA[]]>"},
      {"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
      {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
      {"]]>\n", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[]]>"},
      // Carriage returns stay inside the sections.
      {"a\r\nb\r", "<![CDATA[a\r]]>&#xA;<![CDATA[b\r]]>"},
      {"\xff\x1b", "<![CDATA[\xEF\xBF\xBD\xE2\x90\x9B]]>"},
      // Output that itself holds an opening marker before a line feed keeps it.
      {"<![CDATA[\nx", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[x]]>"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(to_cdata(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace harness
