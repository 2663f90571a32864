#include "capture.h"

#include <atomic>
#include <csignal>
#include <exception>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>
#include <utility>

#include "harness/print.h"

namespace harness::capture {
namespace {

thread_local std::string* t_buffer = nullptr;  // set while the thread captures
thread_local std::string_view t_name;
thread_local std::uint64_t t_number = 0;
std::atomic<std::uint64_t> next_number{1};
std::terminate_handler previous_terminate = nullptr;
std::thread::id main_thread;  // the thread that installed the capture: the driver

// Writes the capturing thread's output to standard output and stops capturing: the process is
// about to die, and the output would otherwise be lost with it.
void save_captured_output() noexcept {
  std::string* const buffer = std::exchange(t_buffer, nullptr);
  if (buffer != nullptr && !buffer->empty()) {
    (void)platform::write_stream(platform::Stream::out, *buffer);
  }
}

[[noreturn]] void on_terminate() {
  save_captured_output();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

extern "C" void on_abort_signal(int signal_number) {
  save_captured_output();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// A stream buffer without a put area: every write reaches the route at once, so nothing is held
// back and each write lands in the buffer of the thread that made it.
class RouteBuf final : public std::streambuf {
 public:
  explicit RouteBuf(platform::Stream stream) : stream_(stream) {}

 protected:
  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      const char byte = traits_type::to_char_type(ch);
      write(stream_, std::string_view(&byte, 1));
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    write(stream_, std::string_view(bytes, static_cast<std::size_t>(count)));
    return count;
  }

 private:
  platform::Stream stream_;
};

}  // namespace

void install() {
  static std::once_flag once;
  std::call_once(once, [] {
    main_thread = std::this_thread::get_id();
    // Never freed: the standard streams may still use them while the process ends.
    static RouteBuf* const out_buf = new RouteBuf(platform::Stream::out);
    static RouteBuf* const err_buf = new RouteBuf(platform::Stream::err);
    std::cout.rdbuf(out_buf);
    std::cerr.rdbuf(err_buf);
    std::clog.rdbuf(err_buf);
    previous_terminate = std::set_terminate(on_terminate);
    std::signal(SIGABRT, on_abort_signal);
  });
}

Scope::Scope(std::string& buffer) {
  buffer.clear();
  t_buffer = &buffer;
}

Scope::~Scope() {
  t_buffer = nullptr;
}

void write(platform::Stream stream, std::string_view bytes) {
  if (t_buffer != nullptr) {
    t_buffer->append(bytes);
  } else {
    (void)platform::write_stream(stream, bytes);
  }
}

std::string* buffer() {
  return t_buffer;
}

void name_thread(std::string_view name) {
  t_name = name;
  platform::set_current_thread_name(name);
}

std::string_view thread_name() {
  if (!t_name.empty()) return t_name;
  return std::this_thread::get_id() == main_thread ? "main" : "<unnamed>";
}

std::uint64_t thread_number() {
  if (t_number == 0) t_number = next_number.fetch_add(1, std::memory_order_relaxed);
  return t_number;
}

}  // namespace harness::capture

namespace harness {

void print(std::string_view text) {
  capture::write(platform::Stream::out, text);
}

void eprint(std::string_view text) {
  capture::write(platform::Stream::err, text);
}

}  // namespace harness
