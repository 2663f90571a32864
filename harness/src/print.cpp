/*
 * Sends text to capture::write, marked for standard output or standard error.
 */
#include "harness/print.h"

#include "capture.h"

namespace harness {

void print(std::string_view text) {
  capture::write(platform::Stream::out, text);
}

void eprint(std::string_view text) {
  capture::write(platform::Stream::err, text);
}

}  // namespace harness
