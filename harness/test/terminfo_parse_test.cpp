// The compiled terminfo reader on hand-made files in both formats.

#include <gtest/gtest.h>

#include <string>

#include "terminal/terminfo.h"
#include "terminfo_builder.h"

namespace harness::terminal {
namespace {

using testing::compile;
using testing::CompiledEntry;

// Mixes set, cancelled and unmentioned capabilities of each kind, so a reader that confuses them
// or loses its place gives a different result.
CompiledEntry sample_entry(bool wide) {
  CompiledEntry e;
  e.wide_numbers = wide;
  e.names = "demo|demo-256|Demo terminal";
  testing::set_boolean(e, "am");
  testing::set_boolean(e, "xenl", 0xFE);  // cancelled
  testing::set_boolean(e, "bce");
  testing::set_number(e, "cols", 80);
  testing::set_number(e, "lines", -2);  // cancelled
  // The wide value needs more than 16 bits, so reading just the low half would give 0.
  testing::set_number(e, "colors", wide ? 0x1000000 : 256);
  testing::set_string(e, "bold", "\x1b[1m");
  testing::set_string(e, "sgr0", "\x1b[m");
  testing::set_string(e, "setaf", "\x1b[38;5;%p1%dm");
  testing::set_string(e, "setab", "\x1b[48;5;%p1%dm");
  // This index must lie below string_count, which the set_string calls above have raised;
  // compile() does not grow its offsets for a cancelled string.
  e.cancelled_strings.push_back(testing::index_of(string_names(), "op"));
  return e;
}

TEST(ParseTerminfo, BothNumberWidths) {
  for (bool wide : {false, true}) {
    const auto d = parse_terminfo(compile(sample_entry(wide)));
    ASSERT_TRUE(d) << "wide " << wide;
    EXPECT_EQ(d->names, (std::vector<std::string>{"demo", "demo-256", "Demo terminal"}));
    // Whole maps are compared, so nothing extra may appear. The cancelled xenl must be missing,
    // not stored as false, and the same goes for lines and op below.
    EXPECT_EQ(d->booleans, (std::map<std::string, bool, std::less<>>{{"am", true}, {"bce", true}}));
    EXPECT_EQ(d->numbers, (std::map<std::string, std::int32_t, std::less<>>{
                              {"colors", wide ? 0x1000000 : 256}, {"cols", 80}}));
    EXPECT_EQ(d->strings,
              (std::map<std::string, std::string, std::less<>>{{"bold", "\x1b[1m"},
                                                               {"setab", "\x1b[48;5;%p1%dm"},
                                                               {"setaf", "\x1b[38;5;%p1%dm"},
                                                               {"sgr0", "\x1b[m"}}));
  }
}

TEST(ParseTerminfo, ExtendedCapabilities) {
  for (bool wide : {false, true}) {
    CompiledEntry e = sample_entry(wide);
    e.names = "odd";  // an odd-sized names section moves every later section
    // Unset or absent entries sit between present ones on purpose. E3 gets its right value only if
    // the absent Ms before it still uses up an offset and a name.
    e.extended = testing::ExtendedCaps{
        .booleans = {{"AX", 1}, {"XT", 0}, {"Su", 1}},
        .numbers = {{"RGB", 8}, {"U8", -1}},
        .strings = {{"Smulx", "\x1b[4:%p1%dm"}, {"Ms", std::nullopt}, {"E3", "\x1b[3J"}},
    };
    const auto d = parse_terminfo(compile(e));
    ASSERT_TRUE(d) << "wide " << wide;
    EXPECT_TRUE(d->booleans.contains("AX"));
    EXPECT_TRUE(d->booleans.contains("Su"));
    EXPECT_FALSE(d->booleans.contains("XT"));
    EXPECT_EQ(d->numbers.at("RGB"), 8);
    EXPECT_FALSE(d->numbers.contains("U8"));
    EXPECT_EQ(d->strings.at("Smulx"), "\x1b[4:%p1%dm");
    EXPECT_EQ(d->strings.at("E3"), "\x1b[3J");
    EXPECT_FALSE(d->strings.contains("Ms"));
    EXPECT_EQ(d->strings.at("sgr0"), "\x1b[m");  // the predefined part is untouched
  }
}

TEST(ParseTerminfo, MoreValuesThanKnownNamesAreSkipped) {
  CompiledEntry e;
  // The counts go beyond the name tables by 3, 2 and 4. The reader must still step over the
  // surplus to find the next section, but can't store values it has no names for.
  e.booleans.assign(boolean_names().size() + 3, 1);
  e.numbers.assign(number_names().size() + 2, 5);
  e.string_count = string_names().size() + 4;
  // Lies inside string_count but past the known names, so it is dropped and the string map stays
  // empty.
  e.strings[string_names().size() + 1] = "unnamed";
  const auto d = parse_terminfo(compile(e));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->booleans.size(), boolean_names().size());
  EXPECT_EQ(d->numbers.size(), number_names().size());
  EXPECT_TRUE(d->strings.empty());
}

// Works on its own copy and overwrites two bytes, low byte first as in the file. Header fields sit
// at 0 for the magic, 2 names size, 4 booleans, 6 numbers, 8 strings and 10 table size.
std::string with_u16(std::string bytes, std::size_t at, int value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
  return bytes;
}

TEST(ParseTerminfo, RejectsWhatDoesNotFit) {
  const CompiledEntry entry = sample_entry(false);
  const std::string good = compile(entry);
  ASSERT_TRUE(parse_terminfo(good));
  // String offsets are 16 bits in both formats, hence two bytes per index.
  const std::size_t sgr0_offset =
      testing::string_offsets_position(entry) + 2 * testing::index_of(string_names(), "sgr0");
  std::string unterminated = good;
  // Without extended capabilities the file's last byte is the terminator of the last string.
  // Replacing it keeps all sizes right, so the scan for the end of that string is what has to
  // fail.
  unterminated.back() = 'x';

  struct Row {
    const char* what;
    std::string bytes;
    TerminfoError reason;
  };
  // A negative size is invalid, while a size that is merely too large for the bytes at hand is
  // truncated. 11 bytes is one short of the header. 0x1A01 is 0432, or 0x011A, with its bytes
  // swapped. As offsets, -1 and -2 mean absent and cancelled, so -3 is the first negative one to
  // refuse.
  const Row rows[] = {
      {"empty", "", TerminfoError::truncated},
      {"short header", good.substr(0, 11), TerminfoError::truncated},
      {"wrong magic", with_u16(good, 0, 0433), TerminfoError::unknown_format},
      {"byte-swapped magic", with_u16(good, 0, 0x1A01), TerminfoError::unknown_format},
      {"negative names size", with_u16(good, 2, -5), TerminfoError::invalid},
      {"negative boolean count", with_u16(good, 4, -1), TerminfoError::invalid},
      {"negative number count", with_u16(good, 6, -1), TerminfoError::invalid},
      {"negative string count", with_u16(good, 8, -1), TerminfoError::invalid},
      {"negative table size", with_u16(good, 10, -1), TerminfoError::invalid},
      {"table larger than the file", with_u16(good, 10, 0x7FFF), TerminfoError::truncated},
      {"string count larger than the file", with_u16(good, 8, 0x7FFF), TerminfoError::truncated},
      {"truncated table", good.substr(0, good.size() - 1), TerminfoError::truncated},
      {"unterminated last string", unterminated, TerminfoError::invalid},
      {"string offset past the table", with_u16(good, sgr0_offset, 0x7000), TerminfoError::invalid},
      {"string offset of -3", with_u16(good, sgr0_offset, -3), TerminfoError::invalid},
  };
  for (const Row& row : rows) {
    const auto parsed = parse_terminfo(row.bytes);
    // ASSERT rather than EXPECT, because the next line asks for an error that only a failed parse
    // has.
    ASSERT_FALSE(parsed) << row.what;
    EXPECT_EQ(parsed.error(), row.reason) << row.what;
  }
}

TEST(ParseTerminfo, EveryTruncationIsRejected) {
  CompiledEntry e = sample_entry(true);
  e.extended = testing::ExtendedCaps{
      .booleans = {{"AX", 1}}, .numbers = {{"RGB", 8}}, .strings = {{"E3", "\x1b[3J"}}};
  const std::string full = compile(e);
  ASSERT_TRUE(parse_terminfo(full));
  // Same entry without the extended part. compile() writes the same bytes up to that point, so
  // this length marks where the predefined part of the full file ends.
  const std::string plain = compile(sample_entry(true));
  // Runs from the empty file to one byte short of the whole, so cuts fall inside each section and
  // between sections. The reason must be truncated at each length: a cut must not be mistaken for
  // bad contents.
  for (std::size_t n = 0; n < full.size(); ++n) {
    // Cutting exactly at the end of the predefined part (or its pad byte) leaves a valid file
    // without extended capabilities.
    if (n == plain.size() || n == plain.size() + 1) continue;
    const auto parsed = parse_terminfo(full.substr(0, n));
    ASSERT_FALSE(parsed) << "length " << n << " of " << full.size();
    EXPECT_EQ(parsed.error(), TerminfoError::truncated) << "length " << n;
  }
}

TEST(CygwinDescription, EightColoursAndTheFixedStrings) {
  const TerminalDescription d = cygwin_description();
  EXPECT_EQ(d.names, std::vector<std::string>{"cygwin"});
  EXPECT_EQ(d.numbers.at("colors"), 8);
  EXPECT_EQ(d.strings.at("sgr0"), "\x1b[0m");
  EXPECT_EQ(d.strings.at("bold"), "\x1b[1m");
  // The digit 3 is fixed text and the colour number follows it, so green, 2, gives "\x1b[32m".
  // This form suits the single-digit colours 0 to 7 that the count of 8 allows.
  EXPECT_EQ(d.strings.at("setaf"), "\x1b[3%p1%dm");
  EXPECT_EQ(d.strings.at("setab"), "\x1b[4%p1%dm");
}

}  // namespace
}  // namespace harness::terminal
