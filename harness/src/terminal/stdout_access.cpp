// The real standard output and console behind the back-ends.

#include "errors.h"
#include "platform/platform.h"
#include "terminal/backends.h"

namespace harness::terminal {

Output stdout_output() {
  return Output{
      .write =
          [](std::string_view bytes) {
            if (auto written = platform::write_stream(platform::Stream::out, bytes); !written) {
              throw OutputError(written.error().message());
            }
          },
      // Writes are unbuffered: nothing is ever held back.
      .flush = [] {},
  };
}

ConsoleAccess stdout_console() {
  return ConsoleAccess{
      .text_attributes = [] { return platform::console_text_attributes(); },
      .set_text_attribute = [](std::uint16_t a) { platform::set_console_text_attribute(a); },
  };
}

}  // namespace harness::terminal
