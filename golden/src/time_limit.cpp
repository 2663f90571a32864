// The time limit of a run of the program under test.

#include "golden/time_limit.h"

#include <algorithm>
#include <string_view>

#include "golden/quoted_text.h"
#include "text/text.h"

namespace golden {
namespace {

constexpr std::size_t kShownBytes = 4096;

// One stream of an ended run as text, quoted on one line; a long one is cut, never inside a
// character, and the cut counted.
std::string shown_stream(std::string_view name, std::string_view bytes) {
  std::size_t cut = std::min(bytes.size(), kShownBytes);
  while (cut < bytes.size() && cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  std::string line =
      std::string(name) + " so far: " + quoted_text(text::utf8_lossy(bytes.substr(0, cut)));
  if (cut < bytes.size()) line += " and " + std::to_string(bytes.size() - cut) + " bytes more";
  return line;
}

}  // namespace

std::optional<std::chrono::steady_clock::time_point> run_deadline(const Settings& settings) {
  if (!settings.timeout) return std::nullopt;
  return std::chrono::steady_clock::now() + *settings.timeout;
}

std::string timed_out_message(const Settings& settings, const platform::Finished& run) {
  return "the program under test ran longer than " + std::string(kTimeoutVar) + " (" +
         settings.timeout_text + " s) and was ended, with every process it started\n" +
         shown_stream("stdout", run.out.view()) + "\n" + shown_stream("stderr", run.err.view());
}

}  // namespace golden
