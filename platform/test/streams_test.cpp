/*
 * Checks on POSIX that write_stream delivers its bytes or reports an error, and that only a
 * terminal counts as a console. The tests put a pipe or pseudo-terminal in place of descriptor 1
 * or 2 for a short scope, and mostly check results after it, when the real stream is back for the
 * test's messages.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Puts `replacement` in place of descriptor `target` for one scope.
class Redirect {
 public:
  // The original is duplicated before dup2 replaces it; `saved_` is then the way back to it.
  Redirect(int target, int replacement) : target_(target), saved_(::dup(target)) {
    ::dup2(replacement, target_);
  }
  // A copy would restore the target and close `saved_` a second time.
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;
  ~Redirect() {
    ::dup2(saved_, target_);
    ::close(saved_);
  }

 private:
  int target_;
  int saved_;
};

struct StreamCase {
  platform::Stream stream;
  int fd;
};
const std::vector<StreamCase> stream_cases = {{platform::Stream::out, 1},
                                              {platform::Stream::err, 2}};

TEST(WriteStream, DeliversEveryByteToItsDescriptor) {
  // More than a pipe holds, so the write must loop while the reader drains.
  std::string bytes(1 << 20, '\0');
  // A period of 251 does not divide the usual power-of-two buffer sizes, so a lost or repeated
  // block shows.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  for (const auto& c : stream_cases) {
    SCOPED_TRACE(c.fd);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string received;
    std::thread reader([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, n);
    });
    base::Result<void, std::error_code> result;
    {
      // Once ends[1] is closed, the redirected descriptor is the pipe's only write end. Leaving
      // this scope closes it, which gives the reader its end of file; joining the reader inside
      // the scope would wait forever.
      const Redirect redirect(c.fd, ends[1]);
      ::close(ends[1]);
      result = platform::write_stream(c.stream, bytes);
    }
    reader.join();
    ::close(ends[0]);
    EXPECT_TRUE(result) << result.error().message();
    EXPECT_TRUE(received == bytes);
  }
}

TEST(WriteStream, WritingToAClosedPipeIsAnErrorNotASignal) {
  // Comes before the writes because SIGPIPE, raised by writing to a pipe with no reader, by
  // default ends the whole test program.
  platform::prepare_process();
  for (const auto& c : stream_cases) {
    SCOPED_TRACE(c.fd);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    base::Result<void, std::error_code> result;
    {
      const Redirect redirect(c.fd, ends[1]);
      result = platform::write_stream(c.stream, "lost");
    }
    ::close(ends[1]);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::errc::broken_pipe);
  }
}

TEST(Console, OnlyATerminalCountsAsConsole) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    const Redirect redirect(1, ends[1]);
    EXPECT_FALSE(platform::stdout_is_console());
  }
  ::close(ends[0]);
  ::close(ends[1]);

  // O_NOCTTY keeps the new terminal from becoming the test program's controlling terminal. grantpt
  // and unlockpt must both come before its other side is opened.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    const Redirect redirect(1, terminal);
    EXPECT_TRUE(platform::stdout_is_console());
    // POSIX terminals have no attribute buffer to read.
    EXPECT_EQ(platform::console_text_attributes(), std::nullopt);
  }
  ::close(terminal);
  ::close(master);
}

}  // namespace
#endif
