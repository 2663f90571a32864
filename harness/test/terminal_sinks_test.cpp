// The colour back-ends: what set_foreground and reset write or set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors.h"
#include "terminal/backends.h"

namespace harness::terminal {
namespace {

// Records bytes and console calls in one sequence, so their order can be checked.
struct Recorder {
  // All written text joined together, for tests that don't care how it was split into writes.
  std::string bytes;
  std::vector<std::string> events;
  // Empty stands for a console whose attributes can't be read. Tests that want a starting colour
  // set this before they make the sink.
  std::optional<std::uint16_t> attributes;
  bool fail_flush = false;

  // The callbacks capture this, so the recorder must stay in place and outlive the sink that uses
  // them.
  Output output() {
    return Output{
        .write =
            [this](std::string_view b) {
              bytes += b;
              events.push_back("write " + std::string(b));
            },
        .flush =
            [this] {
              // Recorded before the throw, so that a failed flush still shows up in the sequence.
              events.emplace_back("flush");
              if (fail_flush) throw OutputError("flush failed");
            },
    };
  }
  // Setting an attribute is logged but does not change the attributes field, so reading it back
  // still gives the starting value.
  ConsoleAccess console() {
    return ConsoleAccess{
        .text_attributes = [this] { return attributes; },
        .set_text_attribute =
            [this](std::uint16_t a) { events.push_back("attribute " + std::to_string(a)); },
    };
  }
};

// Each capability expands to its own marker, so the output tells which one the sink chose. Names
// other than these five are ignored.
TerminalDescription description(std::int32_t colors, std::vector<std::string> strings) {
  TerminalDescription d;
  d.names = {"test"};
  d.numbers.emplace("colors", colors);
  for (const std::string& name : strings) {
    if (name == "setaf") d.strings.emplace(name, "<fg %p1%d>");
    if (name == "setab") d.strings.emplace(name, "<bg %p1%d>");
    if (name == "sgr0") d.strings.emplace(name, "<sgr0>$<2>");
    // Prints the first and the ninth parameter, to show that zeros reach both ends of the list.
    if (name == "sgr") d.strings.emplace(name, "<sgr %p1%d%p9%d>");
    if (name == "op") d.strings.emplace(name, "<op>");
  }
  return d;
}

TEST(DescriptionSink, ColourCountNeedsBothColourStrings) {
  EXPECT_EQ(colour_count(description(256, {"setaf", "setab"})), 256);
  EXPECT_EQ(colour_count(description(256, {"setaf"})), 0);
  EXPECT_EQ(colour_count(description(256, {"setab"})), 0);
  TerminalDescription no_number = description(8, {"setaf", "setab"});
  // With both strings present but no number, the count must still be 0, which means the terminal
  // can't colour.
  no_number.numbers.clear();
  EXPECT_EQ(colour_count(no_number), 0);
}

TEST(DescriptionSink, ForegroundByColourCount) {
  struct Row {
    std::int32_t colors;
    Colour colour;
    std::string expected;
  };
  // A colour below the count is used as it is. Otherwise a bright one, 8 to 15, is tried again
  // less 8: on 8 colours 10 becomes 2, and on 4 colours 9 becomes 1. If that does not apply,
  // nothing is written.
  const Row rows[] = {
      {8, 2, "<fg 2>"},  {8, 10, "<fg 2>"},  // bright falls back to normal
      {8, 15, "<fg 7>"}, {16, 10, "<fg 10>"}, {256, 9, "<fg 9>"}, {0, 2, ""},  // cannot colour
      {4, 6, ""},                       // beyond the colours, no bright form to fall back from
      {4, 9, "<fg 1>"},  {8, 200, ""},  // not a colour of this terminal
  };
  for (const Row& row : rows) {
    Recorder r;
    auto sink = make_description_sink(r.output(), description(row.colors, {"setaf", "setab"}));
    sink->set_foreground(row.colour);
    EXPECT_EQ(r.bytes, row.expected) << "colors " << row.colors << ", colour " << int(row.colour);
  }
}

TEST(DescriptionSink, ResetUsesTheFirstResetString) {
  // Each row drops the string preferred in the row before, which fixes the order: sgr0, then sgr,
  // then op. With none of them reset writes nothing.
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"sgr0", "sgr", "op"}, "<sgr0>"},  // padding stripped
      {{"sgr", "op"}, "<sgr 00>"},        // expanded with every parameter 0
      {{"op"}, "<op>"},
      {{}, ""},
  };
  for (const auto& [strings, expected] : rows) {
    Recorder r;
    auto sink = make_description_sink(r.output(), description(8, strings));
    sink->reset();
    EXPECT_EQ(r.bytes, expected);
  }
}

TEST(DescriptionSink, BuiltInDescription) {
  Recorder r;
  auto sink = make_description_sink(r.output(), cygwin_description());
  sink->write("a ");
  sink->set_foreground(kGreen);
  sink->write("ok");
  sink->reset();
  sink->set_foreground(10);  // bright green on an 8-colour terminal
  sink->set_foreground(kRed);
  EXPECT_EQ(r.bytes, "a \x1b[32mok\x1b[0m\x1b[32m\x1b[31m");
}

TEST(DescriptionSink, WriteErrorsReachTheCaller) {
  // Each callback throws, so colour changes and resets must pass on the error just as plain writes
  // do. The console sink differs: its colour calls swallow a failed flush.
  Output failing{.write = [](std::string_view) { throw OutputError("broken pipe"); },
                 .flush = [] { throw OutputError("broken pipe"); }};
  auto sink = make_description_sink(failing, cygwin_description());
  EXPECT_THROW(sink->set_foreground(kGreen), OutputError);
  EXPECT_THROW(sink->reset(), OutputError);
  EXPECT_THROW(sink->write("x"), OutputError);
  EXPECT_THROW(sink->flush(), OutputError);
}

TEST(ConsoleBits, TableAndItsInverse) {
  // Terminal colours have red in bit 0 and blue in bit 2; console attributes have them the other
  // way round. So 1 becomes 4 and 3 becomes 6, while green and the bright bit stay put: 10 remains
  // 10.
  const std::uint16_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (Colour c = 0; c < 16; ++c) {
    EXPECT_EQ(console_bits(c), expected[c]) << int(c);
    EXPECT_EQ(colour_of_console_bits(expected[c]), c) << int(c);
  }
}

TEST(ConsoleSink, FlushesThenSetsAttributesAndRestoresDefaults) {
  Recorder r;
  // 0x17 is background 1 in the high four bits and foreground 7 in the low four. The extra 0x100
  // must be dropped, so reset sets 23, not 279.
  r.attributes = 0x17 | 0x100;  // grey on blue, plus a bit that is not a colour
  auto sink = make_console_sink(r.output(), r.console());
  sink->write("test x ... ");
  sink->set_foreground(kRed);
  sink->write("FAILED");
  sink->reset();
  sink->set_foreground(10);  // bright green
  sink->reset();
  // A flush comes before each attribute change, since text still buffered would otherwise appear
  // in the new colour. The background is kept under a new foreground: bright green gives 10 + 16 =
  // 26.
  const std::vector<std::string> expected = {
      "write test x ... ",
      "flush",
      "attribute " + std::to_string(4 + 16 * 1),  // red on blue
      "write FAILED",
      "flush",
      "attribute " + std::to_string(0x17),  // grey on blue again
      "flush",
      "attribute " + std::to_string(10 + 16 * 1),
      "flush",
      "attribute " + std::to_string(0x17),
  };
  EXPECT_EQ(r.events, expected);
  EXPECT_EQ(r.bytes, "test x ... FAILED");
}

TEST(ConsoleSink, WithoutAConsoleDefaultsToWhiteOnBlack) {
  // With nothing to read, the sink assumes foreground 7 on background 0, so reset sets 7 and green
  // sets a plain 2.
  Recorder r;  // attributes unreadable
  auto sink = make_console_sink(r.output(), r.console());
  sink->set_foreground(kGreen);
  sink->reset();
  EXPECT_EQ(r.events, (std::vector<std::string>{"flush", "attribute 2", "flush", "attribute 7"}));
  EXPECT_EQ(r.bytes, "");
}

TEST(ConsoleSink, FailedFlushIsIgnored) {
  Recorder r;
  r.fail_flush = true;
  auto sink = make_console_sink(r.output(), r.console());
  // The attribute is still set after the failed flush: yellow is red 4 plus green 2, so 6. Losing
  // colour order is not a reason to stop a run.
  EXPECT_NO_THROW(sink->set_foreground(kYellow));
  EXPECT_NO_THROW(sink->reset());
  EXPECT_EQ(r.events, (std::vector<std::string>{"flush", "attribute 6", "flush", "attribute 7"}));
  // An explicit flush still reports its failure.
  EXPECT_THROW(sink->flush(), OutputError);
}

TEST(PlainSink, IgnoresColour) {
  Recorder r;
  auto sink = make_plain_sink(r.output());
  // Neither colour call leaves an event, not even a flush. The "ok" has no newline, so it is held
  // until the explicit flush.
  sink->set_foreground(kGreen);
  sink->write("ok");
  sink->reset();
  sink->flush();
  EXPECT_EQ(r.events, (std::vector<std::string>{"write ok", "flush"}));
}

TEST(PlainSink, OneWritePerLine) {
  Recorder r;
  auto sink = make_plain_sink(r.output());
  // Text is held back until a newline arrives, then goes out in one write up to the last newline.
  // The fourth piece releases "one" and "two" together and keeps "thr", which "ee" and the next
  // newline complete as "three".
  for (std::string_view piece : {"test a ... ", "ok", "\n", "one\ntwo\nthr", "ee", "\nlast"}) {
    sink->write(piece);
  }
  EXPECT_EQ(r.events, (std::vector<std::string>{"write test a ... ok\n", "write one\ntwo\n",
                                                "write three\n"}));
  // A flush lets out the unfinished line, and only once.
  sink->flush();
  sink->flush();
  EXPECT_EQ(r.bytes, "test a ... ok\none\ntwo\nthree\nlast");
}

TEST(PlainSink, FailedWriteIsNotRepeated) {
  Recorder r;
  bool fail = true;
  Output out{.write =
                 [&](std::string_view b) {
                   if (fail) throw OutputError("full");
                   r.bytes += b;
                 },
             .flush = [] {}};
  auto sink = make_plain_sink(out);
  // No newline yet, so this is only held and can't fail.
  sink->write("lost");
  // The newline triggers the write, which throws. The held text must be dropped all the same, or
  // the next line would come out as "lost line" followed by "next".
  EXPECT_THROW(sink->write(" line\n"), OutputError);
  fail = false;
  sink->write("next\n");
  EXPECT_EQ(r.bytes, "next\n");
}

}  // namespace
}  // namespace harness::terminal
