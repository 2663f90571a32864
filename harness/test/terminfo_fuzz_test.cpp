// Damaged description files: truncated or with flipped bytes, they must be rejected or read
// within their bounds. Best run under the address and undefined-behaviour sanitizers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/terminfo.h"
#include "terminfo_builder.h"

namespace harness::terminal {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> sample_files() {
  std::vector<std::string> files;
  // A hand-made file with every section, so the test has work even without installed files.
  testing::CompiledEntry e;
  e.wide_numbers = true;
  testing::set_boolean(e, "am");
  testing::set_number(e, "colors", 256);
  testing::set_string(e, "setaf", "\x1b[38;5;%p1%dm");
  testing::set_string(e, "sgr0", "\x1b[m");
  e.extended = testing::ExtendedCaps{
      .booleans = {{"AX", 1}}, .numbers = {{"RGB", 8}}, .strings = {{"E3", "\x1b[3J"}}};
  files.push_back(testing::compile(e));

  for (const char* name : {"x/xterm-256color", "x/xterm", "s/screen-256color", "l/linux", "v/vt100",
                           "t/tmux-256color", "x/xterm-direct", "r/rxvt-unicode"}) {
    for (const char* dir : {"/lib/terminfo", "/usr/share/terminfo"}) {
      std::ifstream in(fs::path(dir) / name, std::ios::binary);
      if (!in) continue;
      std::ostringstream bytes;
      bytes << in.rdbuf();
      files.push_back(bytes.str());
      break;
    }
  }
  return files;
}

// Whatever is read must come from the file: every name and string value is a piece of it.
void expect_within(const TerminalDescription& d, std::string_view bytes) {
  for (const std::string& name : d.names) {
    ASSERT_NE(bytes.find(name), std::string_view::npos);
  }
  for (const auto& [name, value] : d.strings) {
    ASSERT_NE(bytes.find(value + '\0'), std::string_view::npos) << name;
  }
}

TEST(ParseTerminfoFuzz, TruncationsAndByteFlips) {
  std::mt19937 rng(12345);
  std::size_t parsed = 0;
  std::size_t rejected = 0;
  const std::vector<std::string> files = sample_files();
  for (const std::string& file : files) {
    ASSERT_TRUE(parse_terminfo(file));
    for (int round = 0; round < 400; ++round) {
      std::string bytes = file;
      if (round % 4 == 0) {
        bytes.resize(rng() % bytes.size());
      }
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < flips && !bytes.empty(); ++i) {
        // Half of the flips hit the header and names, where the sizes are.
        const bool in_header = rng() % 2 == 0;
        const std::size_t at =
            rng() % (in_header ? std::min<std::size_t>(bytes.size(), 40) : bytes.size());
        bytes[at] = static_cast<char>(rng());
      }
      // A heap block of exactly the damaged size, so a read past its end is caught by the
      // address sanitizer (a std::string would have its terminator there).
      auto block = std::make_unique<char[]>(bytes.size());
      std::copy(bytes.begin(), bytes.end(), block.get());
      const std::string_view exact(block.get(), bytes.size());
      if (auto d = parse_terminfo(exact)) {
        ++parsed;
        expect_within(*d, exact);
      } else {
        ++rejected;
      }
    }
  }
  std::cout << files.size() << " files, " << parsed << " damaged copies read, " << rejected
            << " rejected\n";
  EXPECT_GT(rejected, 0u);
}

}  // namespace
}  // namespace harness::terminal
