#pragma once
// Per-thread output capture. While a thread captures, what case code prints (harness::print and
// eprint, which capture.cpp defines, std::cout, std::cerr, std::clog, and failure reports) lands
// in that thread's buffer; otherwise it goes straight to the process's stream, unbuffered, so
// that it keeps its place relative to the reports.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace harness::capture {

// Routes the standard C++ streams through the capture and installs the handlers that save a
// capturing thread's output before the process dies without unwinding. Once per process.
void install();

// The calling thread captures into `buffer` (emptied first) for as long as the scope lives; the
// buffer must outlive it. Scopes do not nest. Nothing of it needs clean-up at thread exit, so a
// worker thread that only runs a case never touches the heap for its capture.
class Scope {
 public:
  explicit Scope(std::string& buffer);
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope();
};

// Case output: into the calling thread's buffer while it captures, else to the process's stream.
// Write failures are ignored; printing never fails a case.
void write(platform::Stream stream, std::string_view bytes);

// The calling thread's capture buffer, nullptr when it does not capture: for a writer that sizes
// a large text once and appends it in place.
std::string* buffer();

// Names the calling thread for the OS and for failure reports. The name is kept as a view: it
// must outlive the thread (a case's name lives in the case table).
void name_thread(std::string_view name);

// The calling thread's name: "main" for the thread that installed the capture, "<unnamed>" for
// other threads never named.
std::string_view thread_name();

// A small number that tells threads apart in failure reports, given on first use.
std::uint64_t thread_number();

}  // namespace harness::capture
