// Entry of the fake `kelda`: recognise the call, verify the suite's promises, answer (with the
// faults of FAKE_KELDA_FAULT, if any), and on request leave traces for the sandbox tests or hang.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "fake_kelda.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "test_support/win_child.h"
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

void write_all(std::FILE* stream, const std::string& bytes) {
#ifdef _WIN32
  _setmode(_fileno(stream), _O_BINARY);  // the suite compares bytes, line ends included
#endif
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

void perform(const fake::FileWrite& write) {
  const fs::path path(write.path);
  fs::create_directories(path.parent_path());
  if (write.as_directory) {
    fs::create_directories(path);
  } else if (write.as_link) {
    std::error_code ignored;
    fs::create_directory_symlink(write.content, path, ignored);
  } else {
    std::ofstream(path, std::ios::binary) << write.content;
    if (write.size > write.content.size()) fake::extend_file(write.path, write.size);
  }
}

// FAKE_KELDA_RECORD_HOME names a directory; each run leaves there a file, named after its
// sandbox home, that holds the home's path.
void record_home(const std::string& home) {
  const std::string dir = fake::env_or_empty("FAKE_KELDA_RECORD_HOME");
  if (dir.empty()) return;
  std::ofstream(fs::path(dir) / fs::path(home).filename(), std::ios::binary) << home;
}

// FAKE_KELDA_LITTER names a directory outside the sandbox; the fake fills its home with files,
// nested directories and links that point at that directory and at a file in it.
void litter(const std::string& home) {
  const std::string outside = fake::env_or_empty("FAKE_KELDA_LITTER");
  if (outside.empty()) return;
  const fs::path base = fs::path(home) / "litter";
  fs::create_directories(base / "a" / "b" / "c");
  std::ofstream(base / "top.txt") << "top";
  std::ofstream(base / "a" / "b" / "c" / "deep.txt") << "deep";
#ifdef _WIN32
  // Links need a privilege on Windows; without it the home holds files and directories only.
  std::error_code ec;
  fs::create_directory_symlink(outside, base / "outside-dir", ec);
  fs::create_symlink(fs::path(outside) / "keep.txt", base / "outside-file", ec);
#else
  fs::create_directory_symlink(outside, base / "outside-dir");
  fs::create_symlink(fs::path(outside) / "keep.txt", base / "outside-file");
#endif
}

// FAKE_KELDA_HANG_RECORDS names a directory. A call that hangs (or the process it leaves holding
// its output) leaves there a file named after its own process id that holds the suite's, then
// sleeps; a call that does not hang first waits, a minute at most, for such a record, so that it
// ends while a hanging call runs.
void leave_hang_record(unsigned long suite_pid) {
  const std::string dir = fake::env_or_empty("FAKE_KELDA_HANG_RECORDS");
  if (dir.empty()) return;
  // Written aside, then renamed: a reader never sees a record half written.
  const fs::path record = fs::path(dir) / std::to_string(fake::own_pid());
  const fs::path aside = fs::path(dir) / ("." + record.filename().string());
  std::ofstream(aside, std::ios::binary) << suite_pid;
  fs::rename(aside, record);
}

void hang_or_wait(bool hangs) {
  const std::string dir = fake::env_or_empty("FAKE_KELDA_HANG_RECORDS");
  if (hangs) {
    leave_hang_record(fake::parent_pid());
    std::this_thread::sleep_for(std::chrono::minutes(10));
    return;
  }
  if (dir.empty()) return;
  const auto recorded = [&dir] {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (!entry.path().filename().string().starts_with(".")) return true;
    }
    return false;
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!recorded() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The process a daemon fault leaves: in a session of its own, holding standard output open (and
// so keeping the suite's capture waiting) for ten minutes.
[[noreturn]] void be_daemon(unsigned long suite_pid) {
  leave_hang_record(suite_pid);
  std::this_thread::sleep_for(std::chrono::minutes(10));
  std::_Exit(0);
}

#ifdef _WIN32
// Started again as `<fake> --daemon <suite pid>`, detached from the console, with the standard
// handles passed on.
void start_daemon() {
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) throw std::runtime_error("no own path");
  std::wstring command_line =
      L"\"" + std::wstring(self) + L"\" --daemon " + std::to_wstring(fake::parent_pid());
  STARTUPINFOW startup = test_support::startup_with_standard_handles();
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, command_line.data(), nullptr, nullptr, TRUE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                      &info)) {
    throw std::runtime_error("cannot start the daemon");
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}
#else
void start_daemon() {
  const unsigned long suite_pid = fake::parent_pid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start the daemon");
  if (pid == 0) {
    setsid();
    be_daemon(suite_pid);
  }
}
#endif

// The names in FAKE_KELDA_FAULT, separated by commas.
std::vector<std::string> faults_asked_for() {
  std::vector<std::string> names;
  const std::string list = fake::env_or_empty("FAKE_KELDA_FAULT");
  std::size_t from = 0;
  while (from < list.size()) {
    std::size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    if (comma > from) names.push_back(list.substr(from, comma - from));
    from = comma + 1;
  }
  return names;
}

int run(int argc, char** argv) {
  fake::Invocation invocation;
  invocation.args.assign(argv + 1, argv + argc);
  invocation.home = fake::env_or_empty("HOME");
  invocation.vyx_home = fake::env_or_empty("VYX_HOME");
  invocation.cwd = fs::current_path().string();

  const auto scenario = fake::scenario_of(invocation);
  if (!scenario) {
    std::string args;
    for (const std::string& arg : invocation.args) args += " [" + arg + "]";
    std::cerr << "fake kelda: not one of the suite's calls:" << args << "\n";
    return fake::kContractBroken;
  }
  const std::vector<std::string> problems = fake::contract_problems(*scenario, invocation);
  if (!problems.empty()) {
    for (const std::string& problem : problems) std::cerr << "fake kelda: " << problem << "\n";
    return fake::kContractBroken;
  }

  fake::Reply reply = fake::correct_reply(*scenario, invocation);
  for (const std::string& fault : faults_asked_for()) {
    if (!fake::apply_fault(fault, *scenario, invocation, reply)) {
      std::cerr << "fake kelda: no fault named " << fault << "\n";
      return fake::kContractBroken;
    }
  }
  record_home(invocation.home);
  if (reply.daemon) start_daemon();
  if (reply.prints_first) {
    write_all(stdout, reply.out);
    write_all(stderr, reply.err);
  }
  hang_or_wait(reply.hangs);
  for (const fake::FileWrite& write : reply.writes) perform(write);
  litter(invocation.home);
  write_all(stdout, reply.out);
  write_all(stderr, reply.err);
  return reply.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--daemon") be_daemon(std::stoul(argv[2]));
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "fake kelda: " << error.what() << "\n";
    return fake::kContractBroken;
  }
}
