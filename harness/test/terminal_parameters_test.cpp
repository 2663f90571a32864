// The terminfo parameter language, code by code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/parameters.h"

namespace harness::terminal {
namespace {

struct Row {
  std::string capability;
  std::vector<ParamValue> params;
  std::string expected;
};

// Expectations here are EXPECT, not ASSERT, so a failing row still lets the later ones run. No
// StaticVariables are passed, which leaves the rows independent of each other.
void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(expand_parameters(row.capability, row.params), row.expected)
        << "capability: " << row.capability;
  }
}

using P = std::vector<ParamValue>;

TEST(ExpandParameters, XtermSetaf) {
  // Three ranges share one string: below 8 prints 3 and the number, 8 to 15 prints 9 and the
  // number less 8, the rest use the 38;5 form. For 9, the test against 8 fails, the test against
  // 16 holds, and 9 - 8 gives "91".
  const std::string setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  check({
      {setaf, P{0}, "\x1b[30m"},
      {setaf, P{1}, "\x1b[31m"},
      {setaf, P{7}, "\x1b[37m"},
      {setaf, P{9}, "\x1b[91m"},
      {setaf, P{15}, "\x1b[97m"},
      {setaf, P{200}, "\x1b[38;5;200m"},
  });
}

TEST(ExpandParameters, OutputCodes) {
  // The colon in %:-3d and %:+d marks the sign as a format flag; without it, %- and %+ are the
  // arithmetic codes. In %5.2s the precision cuts "abc" to "ab" before the width pads it with
  // three spaces. %l replaces a string by its length. -1 in hexadecimal shows that values are 32
  // bits wide.
  check({
      {"100%%", {}, "100%"},
      {"%p1%c%p2%c", P{65, 66}, "AB"},
      {"%p1%s|%p2%s", P{std::string("left"), std::string("")}, "left|"},
      {"%p1%d %p1%o %p1%x %p1%X", P{255}, "255 377 ff FF"},
      {"%p1%d", P{-42}, "-42"},
      {"%p1%x", P{-1}, "ffffffff"},
      {"[%p1%3d]", P{7}, "[  7]"},
      {"[%p1%:-3d]", P{7}, "[7  ]"},
      {"[%p1%02x]", P{10}, "[0a]"},
      {"[%p1%.3d]", P{7}, "[007]"},
      {"[%p1%#x]", P{255}, "[0xff]"},
      {"[%p1%#o]", P{8}, "[010]"},
      {"[%p1% d]", P{5}, "[ 5]"},
      {"[%p1%:+d]", P{5}, "[+5]"},
      {"[%p1%5.2s]", P{std::string("abc")}, "[   ab]"},
      {"[%p1%:-5s]", P{std::string("ab")}, "[ab   ]"},
      {"%p1%l%d", P{std::string("hello")}, "5"},
  });
}

TEST(ExpandParameters, ParametersAndConstants) {
  // %i adds 1 to the first two parameters and leaves the third alone, so 0, 4, 9 print as 1;5;9.
  check({
      {"%p1%d%p2%d%p3%d%p4%d%p5%d%p6%d%p7%d%p8%d%p9%d", P{1, 2, 3, 4, 5, 6, 7, 8, 9}, "123456789"},
      {"%p9%d", P{1}, "0"},  // missing parameters are 0
      {"%'a'%d", {}, "97"},
      {"%{123}%d", {}, "123"},
      {"%i%p1%d;%p2%d;%p3%d", P{0, 4, 9}, "1;5;9"},
  });
}

TEST(ExpandParameters, Arithmetic) {
  // The value pushed first is the left operand: 10 then 3 with %- gives 7, not -7. Division and
  // remainder by zero give 0 instead of trapping, and a sum past the 32-bit range wraps.
  check({
      {"%{10}%{3}%+%d", {}, "13"},
      {"%{10}%{3}%-%d", {}, "7"},
      {"%{10}%{3}%*%d", {}, "30"},
      {"%{10}%{3}%/%d", {}, "3"},
      {"%{10}%{3}%m%d", {}, "1"},
      {"%{7}%{0}%/%d", {}, "0"},
      {"%{7}%{0}%m%d", {}, "0"},
      {"%{2147483647}%{1}%+%d", {}, "-2147483648"},
      {"%{2147483647}%{1}%+%{0}%{1}%-%/%d", {}, "-2147483648"},  // INT_MIN / -1 wraps
      {"%{12}%{10}%&%d %{12}%{10}%|%d %{12}%{10}%^%d", {}, "8 14 6"},
      {"%{0}%~%d", {}, "-1"},
  });
}

TEST(ExpandParameters, LogicAndComparisons) {
  // %A and %O are logical, not bitwise: 1 and 2 share no bits, yet %A gives 1 where %& would give
  // 0.
  check({
      {"%{0}%!%d %{5}%!%d", {}, "1 0"},
      {"%{1}%{0}%A%d %{1}%{2}%A%d", {}, "0 1"},
      {"%{0}%{0}%O%d %{0}%{3}%O%d", {}, "0 1"},
      {"%{3}%{5}%<%d %{3}%{5}%>%d %{4}%{4}%=%d %{4}%{5}%=%d", {}, "1 0 1 0"},
  });
}

TEST(ExpandParameters, Conditionals) {
  // An else-if chain needs a single %; at its end. With 2, the first test fails, the second prints
  // "two", and the rest is skipped up to %;, after which the full stop is printed again.
  const std::string chain = "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;.";
  // Skipping has to count nesting. With 0 and 1 the skipped branch holds an inner %e and %; of its
  // own; stopping at either would print part of the wrong branch instead of "(only2)".
  const std::string nested = "%?%p1%t[%?%p2%tboth%eonly1%;]%e(%?%p2%tonly2%enone%;)%;";
  check({
      {chain, P{1}, "one."},
      {chain, P{2}, "two."},
      {chain, P{3}, "three."},
      {chain, P{4}, "other."},
      {nested, P{1, 1}, "[both]"},
      {nested, P{1, 0}, "[only1]"},
      {nested, P{0, 1}, "(only2)"},
      {nested, P{0, 0}, "(none)"},
      {"a%?%p1%tb%;c", P{0}, "ac"},
      // Operands of skipped codes are not mistaken for codes.
      {"%?%p1%t%'%'%c%{59}%c%e-%;", P{0}, "-"},
      {"%?%p1%t%%e%;x", P{0}, "x"},
  });
}

TEST(ExpandParameters, Variables) {
  // %P pops into a variable and %g pushes a copy, so 21 stored once and read twice adds up to 42.
  // The third row reads the name that the first row set and gets 0: a lower-case variable ends
  // with its expansion.
  check({
      {"%p1%Pa%ga%ga%+%d", P{21}, "42"},
      {"%p1%PA%p2%Pz%gz%d%gA%d", P{1, 2}, "21"},
      {"%ga%d", {}, "0"},
      {"%p1%Pq%gq%s", P{std::string("text")}, "text"},
  });
}

TEST(ExpandParameters, StaticVariablesOutliveOneExpansion) {
  StaticVariables statics;
  const ParamValue seven = 7;
  // Both calls share one StaticVariables object. Upper-case B is kept in it, while lower-case b is
  // lost when this call returns, hence "7,0" from the next one.
  EXPECT_EQ(expand_parameters("%p1%PB%p1%Pb", std::span(&seven, 1), statics), "");
  EXPECT_EQ(expand_parameters("%gB%d,%gb%d", {}, statics), "7,0");
  // A new object starts with B at 0, which shows that the value lives in the object and not in
  // global state.
  StaticVariables fresh;
  EXPECT_EQ(expand_parameters("%gB%d", {}, fresh), "0");
}

TEST(ExpandParameters, MalformedInputNeverFails) {
  // A broken code costs its own output, and the text around it survives, as in "a%zb". In "%p0%d"
  // the first 0 is the literal digit and the second is what %d prints.
  check({
      {"%d", {}, "0"},           // empty stack
      {"%s|", {}, "|"},          // empty stack, string wanted
      {"end%", {}, "end"},       // lone percent at the end
      {"a%zb", {}, "ab"},        // unknown code
      {"%p0%d", {}, "00"},       // no parameter 0: the digit stays as text
      {"%{12", {}, ""},          // unterminated constant
      {"%'", {}, ""},            // unterminated character
      {"%?%p1%tyes", P{0}, ""},  // no end of conditional
      {"%p1%99999d", P{1}, ""},  // absurd width: the field is dropped
      {"%p1%Pa", {}, ""},
      {"%p1%P", P{1}, ""},
  });
}

TEST(ExpandParameters, PaddingIsLeftForTheWriter) {
  // Expansion copies the mark through unchanged; strip_padding is the separate step that removes
  // it.
  EXPECT_EQ(expand_parameters("\x1b[m$<2>", {}), "\x1b[m$<2>");
}

TEST(StripPadding, RemovesOnlyCompletePaddingMarks) {
  // A complete mark needs a number, which may have a decimal part, then an optional * or / or
  // both, then the closing bracket. In "$$<3>" the first dollar belongs to no mark and stays.
  const std::pair<std::string, std::string> rows[] = {
      {"\x1b[m$<2>", "\x1b[m"}, {"a$<5*>b$<2/>c$<1.5*/>d", "abcd"},
      {"$<100>", ""},           {"$<>", "$<>"},
      {"$<x>", "$<x>"},         {"$<5", "$<5"},
      {"cost $5", "cost $5"},   {"$$<3>", "$"},
  };
  for (const auto& [input, expected] : rows) EXPECT_EQ(strip_padding(input), expected) << input;
}

}  // namespace
}  // namespace harness::terminal
