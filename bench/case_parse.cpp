// How the time to read a case file grows with its size: case files of one step repeated, of
// 64 KiB and of 16 MiB, each read often enough to take a measurable time. Prints one line per size:
// "<bytes> <nanoseconds per byte>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "golden/case_read.h"

namespace {

constexpr std::string_view kStep = R"(A step, with prose around it.

```console
# env: LANG=C
$ kelda live context-save testid 'a summary with words'
# exit: 0
```

```stdout
Saved the live context of testid at [..].
...
done
```

```stderr contains
warning
```

)";

std::string case_text(std::size_t bytes) {
  std::string text = "# A long case\n\n```file notes.txt\nsome notes\n```\n\n";
  while (text.size() < bytes) text += kStep;
  return text;
}

}  // namespace

int main() {
  using Clock = std::chrono::steady_clock;
  for (const std::size_t size : {std::size_t{64} << 10, std::size_t{16} << 20}) {
    const std::string text = case_text(size);
    // About 64 MiB read at every size.
    const std::size_t rounds = std::max<std::size_t>(1, (std::size_t{64} << 20) / text.size());
    const auto start = Clock::now();
    for (std::size_t i = 0; i < rounds; ++i) {
      if (!golden::read_case_file(text)) return EXIT_FAILURE;
    }
    const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    std::printf("%zu %.3f\n", text.size(), spent.count() / double(rounds * text.size()));
  }
  return EXIT_SUCCESS;
}
