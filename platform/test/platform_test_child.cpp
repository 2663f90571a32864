// A child for the process tests. Standard C++ only, so that it builds for every target.
// Usage: platform_test_child [live] <mode> [values...] (a leading `live` is skipped, so that the
// child can stand in for `kelda live`)
//   args A B ...   prints each following argument on a line of its own
//   env NAME       prints the variable's value, or exits with 3 when it is unset
//   cwd            prints the working directory
//   flood MIB      writes MIB MiB to stdout and to stderr, interleaved in chunks
//   stdin          reads standard input to its end and prints the number of bytes
//   copy-stdin     copies standard input to standard output as it reads it
//   exit CODE      exits with CODE
//   raise-term     raises SIGTERM

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// The byte at position i of a stream's pattern: letters only, so no text-mode translation can
// alter it, and with a period that is not a power of two, so a lost or repeated chunk shows.
char pattern_byte(char first, std::size_t i) {
  return static_cast<char>(first + i % 23);
}

int flood(std::size_t mebibytes) {
  constexpr std::size_t chunk = 4096;
  const std::size_t total = mebibytes * 1024 * 1024;
  std::string out(chunk, '\0');
  std::string err(chunk, '\0');
  for (std::size_t at = 0; at < total; at += chunk) {
    for (std::size_t i = 0; i < chunk; ++i) {
      out[i] = pattern_byte('a', at + i);
      err[i] = pattern_byte('A', at + i);
    }
    if (std::fwrite(out.data(), 1, chunk, stdout) != chunk) return 4;
    if (std::fwrite(err.data(), 1, chunk, stderr) != chunk) return 4;
  }
  return std::fflush(stdout) == 0 ? 0 : 4;
}

int count_stdin() {
  std::size_t count = 0;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) count += n;
  std::printf("%zu\n", count);
  return 0;
}

int copy_stdin() {
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) {
    if (std::fwrite(buffer, 1, n, stdout) != n) return 4;
  }
  return std::fflush(stdout) == 0 ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "live") {
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  if (argc < 2) return 64;
  const std::string_view mode = argv[1];
  if (mode == "args") {
    for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
    return 0;
  }
  if (mode == "env" && argc == 3) {
    const char* value = std::getenv(argv[2]);
    if (value == nullptr) return 3;
    std::printf("%s\n", value);
    return 0;
  }
  if (mode == "cwd") {
    std::printf("%s\n", std::filesystem::current_path().string().c_str());
    return 0;
  }
  if (mode == "flood" && argc == 3) return flood(std::strtoul(argv[2], nullptr, 10));
  if (mode == "stdin") return count_stdin();
  if (mode == "copy-stdin") return copy_stdin();
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "raise-term") {
    std::raise(SIGTERM);
    return 5;
  }
  return 64;
}
