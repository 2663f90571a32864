// The stand-in kelda program: reads its surroundings once and hands the command line to run_cli.

#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli.h"
#include "data_paths.h"
#include "system.h"

int main(int argc, char** argv) {
  kelda::use_binary_stdout();
  try {
    std::error_code ec;
    kelda::RunContext context{
        kelda::data_dir_from_environment(), std::filesystem::current_path(ec),
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
    // With argc at 0 there is no program name to skip, and the range from argv to argv gives an
    // empty list.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = kelda::run_cli(args, context, {std::cout, std::cerr});
    // Buffered output may fail only once it is written out, so the flush comes before the stream
    // test; a failed write turns even a successful status into 1.
    std::cout.flush();
    return std::cout ? status : 1;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
}
