// The floor for per-case cost: 10,000 std::threads created and joined WIDTH at a time, each doing
// the trivial case's work, with one report line written per case in one write() as a runner must.
// Usage: thread_loop WIDTH
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kCases = 10'000;
std::atomic<unsigned> touched{0};

}  // namespace

int main(int argc, char** argv) {
  const unsigned width = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1;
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
