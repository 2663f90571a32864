// GoogleTest running 10,000 trivial tests registered at start-up, for comparison.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

std::atomic<unsigned> touched{0};

class Trivial : public testing::Test {
 public:
  // Relaxed order is enough for a bare counter that orders no other data.
  void TestBody() override { touched.fetch_add(1, std::memory_order_relaxed); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 0; i < 10'000; ++i) {
    // Registration has to come before RUN_ALL_TESTS. The factory returns a new object for the
    // test, which GoogleTest deletes after running it.
    testing::RegisterTest("Trivial", ("case_" + std::to_string(i)).c_str(), nullptr, nullptr,
                          __FILE__, __LINE__, []() -> testing::Test* { return new Trivial; });
  }
  return RUN_ALL_TESTS();
}
