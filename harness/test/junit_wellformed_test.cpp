// Every JUnit document must parse as XML and give back the captured text, whatever bytes a case
// printed. A real parser (python3's expat binding) reads the documents.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "format/formats.h"
#include "format/xml_text.h"
#include "test_support/capture_sink.h"
#include "test_support/files.h"

namespace harness {
namespace {

namespace fs = std::filesystem;
using Kind = CaseOutcome::Kind;

// For each document named on standard input: "ok", then the hex of the failure message, of the
// failing case's system-out text and of the passing case's system-out text; or "error" and why.
constexpr const char* kReader = R"(
import sys, xml.dom.minidom
def text(node):
    return "".join(c.data for c in node.childNodes
                   if c.nodeType in (c.TEXT_NODE, c.CDATA_SECTION_NODE))
for path in sys.stdin.read().split("\n"):
    if not path:
        continue
    try:
        doc = xml.dom.minidom.parse(path)
        failure = doc.getElementsByTagName("failure")[0].getAttribute("message")
        outs = [text(doc.getElementsByTagName("testcase")[i]
                .getElementsByTagName("system-out")[0]) for i in range(2)]
        print("ok", failure.encode().hex(), outs[0].encode().hex(), outs[1].encode().hex())
    except Exception as e:
        print("error", repr(e).replace("\n", " "))
)";

std::string hex(std::string_view bytes) {
  std::ostringstream out;
  for (unsigned char c : bytes) {
    out << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
  }
  return out.str();
}

// The report writes carriage returns and tabs as they are, and XML parsers normalise them: in
// text a carriage return reads back as a line feed; in an attribute it and a tab read back as a
// blank. Everything else comes back exactly.
std::string as_parsed(std::string text, bool attribute) {
  for (char& c : text) {
    if (c == '\r') c = attribute ? ' ' : '\n';
    if (c == '\t' && attribute) c = ' ';
  }
  return text;
}

std::vector<std::string> awkward_texts() {
  std::vector<std::string> texts = {
      "plain",
      "a\n",
      "\n\n",
      "]]>",
      "]]]>>",
      "<![CDATA[\nx",
      "<![CDATA[]]>\n",
      "<?xml version=\"1.0\"?>",
      "a\r\nb\rc",
      std::string("nul\0byte", 8),
      "\x1b[31mred\x1b[0m",
      "\xff\xfe invalid",
      "\xEF\xBF\xBE\xEF\xBF\xBF",
      "tab\there & \"quote\" <tag>",
  };
  const std::vector<std::string> pieces = {
      "]]>",   "]]",   "]",    ">",        "<",
      "?",     "<?",   "!",    "[",        "<![CDATA[",
      "CDATA", "\n",   "\r",   "\t",       "&",
      "\"",    "'",    "\x01", "\x1b",     std::string(1, '\0'),
      "\x7f",  "\xff", "\xC3", "\xC3\xA9", "\xEF\xBF\xBF",
      "a",     " ",    "&#xA;"};
  std::mt19937 rng(20240501);
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const int length = static_cast<int>(rng() % 12);
    for (int j = 0; j < length; ++j) text += pieces[rng() % pieces.size()];
    texts.push_back(text);
  }
  return texts;
}

TEST(JunitDocument, ParsesForAnyCapturedOutput) {
  if (std::system("python3 -c 'import xml.dom.minidom' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 with its XML modules is not installed";
  }
  const platform::TempDir work_dir = test_support::temp_dir("junit_wellformed_");
  const fs::path work = work_dir.path();

  const std::vector<std::string> texts = awkward_texts();
  std::string list;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    test_support::CaptureSink sink;
    auto f = make_junit_report(sink, JunitSettings{true, {}, {}});
    f->report_run_started(RunStarted{2, std::nullopt});
    const std::string& failing_output = texts[i];
    const std::string& passing_output = texts[(i * 7 + 3) % texts.size()] + "x";
    const std::string message = texts[(i * 13 + 5) % texts.size()];
    CaseDescriptor failing;
    failing.name = "failing";
    CaseDescriptor passing;
    passing.name = "passing";
    const CaseOutcome failed = test_support::outcome_of(Kind::failed_with_message, message);
    const CaseOutcome ok = test_support::outcome_of(Kind::ok);
    // An empty output writes no system-out; give it one byte so both elements exist.
    const std::string first = failing_output.empty() ? "-" : failing_output;
    f->report_case_finished(CaseFinished{failing, failed, std::nullopt, first, RunStats{}});
    f->report_case_finished(CaseFinished{passing, ok, std::nullopt, passing_output, RunStats{}});
    RunStats stats;
    stats.total = 2;
    stats.failed = 1;
    stats.passed = 1;
    f->report_run_finished(RunFinished{stats});
    const fs::path path = work / ("doc" + std::to_string(i) + ".xml");
    std::ofstream(path, std::ios::binary) << sink.text();
    list += path.string() + "\n";
  }
  std::ofstream(work / "reader.py") << kReader;
  std::ofstream(work / "list") << list;
  const std::string command = "python3 " + (work / "reader.py").string() + " < " +
                              (work / "list").string() + " > " + (work / "out").string();
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::ifstream results(work / "out");
  std::string line;
  std::size_t checked = 0;
  for (std::size_t i = 0; i < texts.size() && std::getline(results, line); ++i) {
    const std::string first = texts[i].empty() ? "-" : texts[i];
    const std::string second = texts[(i * 7 + 3) % texts.size()] + "x";
    const std::string message = texts[(i * 13 + 5) % texts.size()];
    const std::string expected = "ok " + hex(as_parsed(xml_safe_text(message), true)) + " " +
                                 hex(as_parsed(xml_safe_text(first), false)) + " " +
                                 hex(as_parsed(xml_safe_text(second), false));
    EXPECT_EQ(line, expected) << "document " << i << ", output: " << hex(first);
    ++checked;
  }
  EXPECT_EQ(checked, texts.size());
}

}  // namespace
}  // namespace harness
