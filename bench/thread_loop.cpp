// The floor for per-case cost: 10,000 std::threads created and joined WIDTH at a time, each doing
// the trivial case's work, with one report line written per case in one write() as a runner must.
// With "named" (one at a time), each case also does the least a harness must with one worker: its
// name written when it starts, its thread named after it, its result written when it ends.
// Usage: thread_loop WIDTH [named]
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kCases = 10'000;
std::atomic<unsigned> touched{0};

bool write_all(const std::string& text) {
  return write(STDOUT_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int named_loop() {
  for (unsigned done = 0; done < kCases; ++done) {
    const std::string name = "case_" + std::to_string(done);
    if (!write_all("test " + name + " ... ")) return 1;
    std::thread([&name] {
      pthread_setname_np(pthread_self(), name.c_str());
      touched.fetch_add(1, std::memory_order_relaxed);
    }).join();
    if (!write_all("ok\n")) return 1;
  }
  return touched.load() == kCases ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned width = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1;
  if (width == 0) return 2;
  if (argc > 2 && std::strcmp(argv[2], "named") == 0) return width == 1 ? named_loop() : 2;
  std::vector<std::thread> running;
  for (unsigned done = 0; done < kCases;) {
    const unsigned batch = std::min(width, kCases - done);
    for (unsigned i = 0; i < batch; ++i) {
      running.emplace_back([] { touched.fetch_add(1, std::memory_order_relaxed); });
    }
    for (std::thread& thread : running) {
      thread.join();
      const std::string line = "test case_" + std::to_string(done++) + " ... ok\n";
      if (write(STDOUT_FILENO, line.data(), line.size()) < 0) return 1;
    }
    running.clear();
  }
  return touched.load() == kCases ? 0 : 1;
}
