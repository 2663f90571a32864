// A backtrace names the functions on the stack, those of an anonymous namespace included, starting
// with the caller of backtrace_text; where the build carries debug information, each frame also
// shows its source line, and a function inlined into its caller still shows as a frame of its own.
// A build without libdw shows each frame's address, module and offset, from the caller on as well.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace {

// On Windows the names come from DbgHelp; wine's names the frames of a mingw binary only when it
// carries DWARF 4 debug information, which the Windows build does not write, so there the module
// and offset are all that is checked (win_platform_test.cpp).
#ifndef _WIN32

struct Taken {
  std::string trace;
  int line;                       // the line of the backtrace_text call
  std::uintptr_t returns_to = 0;  // where the function that called backtrace_text returns to
};

// Keeps the call before it from becoming a jump, which would leave the caller's frame out.
#define KEEP_FRAME() __asm__ volatile("" ::: "memory")

[[gnu::noinline]] Taken trace_from_a_named_function() {
  Taken taken{platform::backtrace_text(), __LINE__};
  taken.returns_to = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  KEEP_FRAME();
  return taken;
}

[[gnu::always_inline]] inline Taken trace_from_an_inlined_function() {
  Taken taken{platform::backtrace_text(), __LINE__};
  return taken;
}

struct Inlined {
  Taken taken;
  int call_line;  // the line where trace_from_an_inlined_function is called
};

[[gnu::noinline]] Inlined call_an_inlined_function() {
  Inlined inlined{trace_from_an_inlined_function(), __LINE__};
  KEEP_FRAME();
  return inlined;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The "at" line of a frame, when this file is built with debug information.
void expect_source_line(const std::string& line, int number) {
  const std::string tail = "backtrace_test.cpp:" + std::to_string(number);
  EXPECT_EQ(line.rfind("             at ", 0), 0u) << line;
  EXPECT_TRUE(std::string_view(line).ends_with(tail)) << line << "\nexpected the end " << tail;
}

// "   N: 0x<address> (<module>+0x<offset>)", the address read back; 0 when the line is not one.
std::uintptr_t address_frame(const std::string& line, std::size_t index) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%4zu: 0x", index);
  if (line.rfind(prefix, 0) != 0 || line.find(" (platform_tests+0x") == std::string::npos ||
      !line.ends_with(")")) {
    return 0;
  }
  return static_cast<std::uintptr_t>(std::stoull(line.substr(8), nullptr, 16));
}

TEST(Backtrace, FirstFrameIsTheCallerNamedWithItsNamespace) {
  const Taken taken = trace_from_a_named_function();
  const std::vector<std::string> lines = lines_of(taken.trace);
  ASSERT_GE(lines.size(), 2u) << taken.trace;
  if (!PLATFORM_TEST_BACKTRACE_NAMES) {
    // The caller's frame is an address within it, a few instructions past its start; the next
    // frame is where it returns to.
    const std::uintptr_t first = address_frame(lines[0], 0);
    const auto start = reinterpret_cast<std::uintptr_t>(&trace_from_a_named_function);
    EXPECT_GT(first, start) << taken.trace;
    EXPECT_LT(first, start + 4096) << taken.trace;
    EXPECT_EQ(address_frame(lines[1], 1), taken.returns_to) << taken.trace;
    return;
  }
  EXPECT_EQ(lines[0], "   0: (anonymous namespace)::trace_from_a_named_function()") << taken.trace;
  if (PLATFORM_TEST_DEBUG_INFO) expect_source_line(lines[1], taken.line);
  EXPECT_NE(taken.trace.find(": (anonymous namespace)::Backtrace_FirstFrameIsTheCallerNamedWith"
                             "ItsNamespace_Test::TestBody()\n"),
            std::string::npos)
      << taken.trace;
}

TEST(Backtrace, InlinedFunctionIsAFrameAboveItsCaller) {
  if (!PLATFORM_TEST_BACKTRACE_NAMES || !PLATFORM_TEST_DEBUG_INFO) {
    GTEST_SKIP() << "inlined calls are known from libdw and debug information";
  }
  const Inlined inlined = call_an_inlined_function();
  const std::vector<std::string> lines = lines_of(inlined.taken.trace);
  ASSERT_GE(lines.size(), 4u) << inlined.taken.trace;
  EXPECT_EQ(lines[0], "   0: (anonymous namespace)::trace_from_an_inlined_function");
  expect_source_line(lines[1], inlined.taken.line);
  EXPECT_EQ(lines[2], "   1: (anonymous namespace)::call_an_inlined_function()");
  expect_source_line(lines[3], inlined.call_line);
}

#endif

}  // namespace
