// The Windows layer through the real system: children, environment, streams, console, files.

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "test_support/lines.h"
#include "win_error.h"
#include "win_utf16.h"

namespace {

namespace fs = std::filesystem;

platform::Command child(std::vector<std::string> args) {
  return platform::Command{WIN_TEST_CHILD, std::move(args), {}, std::nullopt};
}

// The child prints UTF-16 units in hexadecimal; this is the same form of an expected text.
std::string units(const std::u16string& text) {
  std::string out;
  for (const char16_t unit : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, out.empty() ? "%04x" : " %04x", static_cast<unsigned>(unit));
    out += hex;
  }
  return out;
}

std::string units(const std::string& utf8) {
  return units(*platform::win::utf8_to_utf16(utf8));
}

// The child writes in text mode, which adds "\r" before each line break.
std::vector<std::string> lines(std::string_view output) {
  return test_support::lines_dropping_cr(output);
}

// Sets or removes a variable of this process through the wide API for one scope.
class ScopedWideEnv {
 public:
  ScopedWideEnv(std::wstring name, const wchar_t* value) : name_(std::move(name)) {
    SetEnvironmentVariableW(name_.c_str(), value);
  }
  ScopedWideEnv(const ScopedWideEnv&) = delete;
  ScopedWideEnv& operator=(const ScopedWideEnv&) = delete;
  ~ScopedWideEnv() { SetEnvironmentVariableW(name_.c_str(), nullptr); }

 private:
  std::wstring name_;
};

TEST(WindowsRunCaptured, ArgumentsArriveUnitForUnit) {
  const std::vector<std::vector<std::string>> argument_lists = {
      {""},
      {"", "", ""},
      {"plain", "two words", "  lead and trail  ", "tab\tinside", "line\nfeed"},
      {"\"", "\"double\"", "say \"hi\" there", "'single'"},
      {"back\\slash", "trailing\\", "trailing two\\\\", "\\\\server\\share\\",
       "C:\\dir with space\\"},
      {"a\\\"b", "a\\\\\"b", "\\\"", "\\\\\"", "\"\\", "x \\\\\\\" y"},
      {"*", "?", "%PATH%", "a;b|c&d>e<f^g", "--flag=1", "-", "/c"},
      {"h\xC3\xA9llo w\xC3\xB6rld", "\xE2\x9C\x93 \xE2\x82\xAC", "\xF0\x9F\x98\x80 emoji",
       "\xE4\xB8\xAD\xE6\x96\x87\\\""},
  };
  for (const auto& arguments : argument_lists) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    std::vector<std::string> args = {"args"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const platform::Finished finished = platform::run_captured(child(args));
    EXPECT_EQ(finished.exit_code, 0);
    std::vector<std::string> expected;
    for (const auto& argument : arguments) expected.push_back(units(argument));
    EXPECT_EQ(lines(finished.out), expected);
    EXPECT_EQ(finished.err, "");
  }
}

TEST(WindowsRunCaptured, AnOverrideReplacesAVariableSpelledDifferently) {
  const ScopedWideEnv inherited(L"GoldenWin_Mixed", L"inherited");
  const ScopedWideEnv other(L"GOLDENWIN_OTHER", L"kept \u00e9");
  platform::Command command = child({"env", "GOLDENWIN_MIXED"});
  command.env_overrides = {{"GOLDENWIN_MIXED", "new \xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80"}};
  const platform::Finished finished = platform::run_captured(command);
  EXPECT_EQ(finished.exit_code, 0);
  // Exactly one entry, in the override's spelling, with the override's value.
  EXPECT_EQ(
      lines(finished.out),
      std::vector<std::string>{units("GOLDENWIN_MIXED=new \xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80")});

  const platform::Finished untouched = platform::run_captured(child({"env", "goldenwin_other"}));
  EXPECT_EQ(lines(untouched.out), std::vector<std::string>{units(u"GOLDENWIN_OTHER=kept \u00e9")});
}

TEST(WindowsRunCaptured, ExitCodeIsReadBitForBitAsSigned) {
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"0", 0},
      {"7fffffff", 2147483647},
      {"c0000005", -1073741819},  // access violation
      {"c000013a", -1073741510},  // ended by Ctrl+C
      {"ffffffff", -1},
  };
  for (const auto& [hex, code] : cases) {
    SCOPED_TRACE(hex);
    EXPECT_EQ(platform::run_captured(child({"exit", hex})).exit_code, code);
  }
}

// An inheritable handle that no child was given must not reach one: only the three pipe ends
// are handed down.
TEST(WindowsRunCaptured, ChildrenInheritOnlyTheirOwnPipeEnds) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
  char value[32];
  std::snprintf(value, sizeof value, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(write)));

  const platform::Finished finished = platform::run_captured(child({"write-handle", value}));
  EXPECT_EQ(finished.exit_code, 0);
  CloseHandle(write);
  char buffer[16];
  DWORD got = 0;
  const BOOL read_something = ReadFile(read, buffer, sizeof buffer, &got, nullptr);
  EXPECT_FALSE(read_something && got > 0) << std::string(buffer, got);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(read);
}

TEST(WindowsRunCaptured, InputThatCannotReachTheChildIsAnErrorBeforeStarting) {
  struct Case {
    const char* what;
    platform::Command command;
    std::error_condition condition;
  };
  const std::vector<Case> cases = {
      {"missing program",
       {"C:\\golden-no-such-dir\\kelda.exe", {}, {}, {}},
       std::errc::no_such_file_or_directory},
      {"quote in the program",
       {"kel\"da.exe", {}, {}, {}},
       std::error_condition(ERROR_INVALID_NAME, platform::win::windows_category())},
      {"NUL in an argument",
       {WIN_TEST_CHILD, {"args", std::string("a\0b", 3)}, {}, {}},
       std::errc::invalid_argument},
      {"'=' in a variable name",
       {WIN_TEST_CHILD, {}, {{"A=B", "x"}}, {}},
       std::errc::invalid_argument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      platform::run_captured(c.command);
      ADD_FAILURE() << "the child was started";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), c.condition) << e.code().message();
    }
  }
  // Invalid UTF-8 has no UTF-16 form; the call must fail instead of passing something else.
  EXPECT_THROW(platform::run_captured(child({"args", "bad \xFF"})), std::system_error);
}

TEST(WindowsRunCaptured, BatchFilesAreRefusedRatherThanRunThroughTheShell) {
  const fs::path dir = platform::make_temp_dir();
  for (const char* name : {"run.bat", "RUN.CMD", "dotted.name.Bat"}) {
    SCOPED_TRACE(name);
    std::ofstream(dir / name) << "@echo ran> marker.txt\r\n";
    try {
      platform::run_captured({(dir / name).string(), {"&", "echo", "injected"}, {}, dir.string()});
      ADD_FAILURE() << "the batch file was started";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::executable_format_error) << e.code().message();
    }
    EXPECT_FALSE(fs::exists(dir / "marker.txt"));
  }
  platform::remove_tree(dir.string());
}

TEST(WindowsRunCaptured, StartFailureCarriesTheSystemsTextWithoutLineEndOrFullStop) {
  try {
    platform::run_captured({"C:\\golden-no-such-dir\\kelda.exe", {}, {}, {}});
    FAIL() << "the child was started";
  } catch (const std::system_error& e) {
    const std::string message = e.code().message();
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_NE(message.back(), '.') << message;
    EXPECT_EQ(message.find("unknown error"), std::string::npos) << message;
  }
}

TEST(WindowsEnvVar, ReadsUtf16ValuesAndTreatsUnpairedSurrogatesAsAbsent) {
  struct Case {
    const wchar_t* set;  // nullptr: unset
    std::optional<std::string> read;
  };
  const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  const std::wstring long_value(1000, L'x');  // longer than a first guess
  const std::vector<Case> cases = {
      {L"plain", "plain"},
      {L"", ""},
      {L"h\u00e9llo \u2713 \U0001F600", "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {lone_surrogate, std::nullopt},
      {nullptr, std::nullopt},
      {long_value.c_str(), std::string(1000, 'x')},
  };
  for (const auto& c : cases) {
    const ScopedWideEnv env(L"GOLDENWIN_VALUE", c.set);
    EXPECT_EQ(platform::env_var("GOLDENWIN_VALUE"), c.read);
    EXPECT_EQ(platform::env_var("goldenwin_value"), c.read) << "names ignore case";
  }
  EXPECT_EQ(platform::env_var("bad \xFF name"), std::nullopt);
}

// Puts a handle in place of standard output for one scope.
class StdoutReplaced {
 public:
  explicit StdoutReplaced(HANDLE handle) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  StdoutReplaced(const StdoutReplaced&) = delete;
  StdoutReplaced& operator=(const StdoutReplaced&) = delete;
  ~StdoutReplaced() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

TEST(WindowsWriteStream, PipeGetsEveryByteAndAClosedPipeIsAnError) {
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr)) received.append(buffer, got);
  });
  std::error_code result;
  {
    const StdoutReplaced replaced(write);
    EXPECT_FALSE(platform::stdout_is_console());
    EXPECT_EQ(platform::console_text_attributes(), std::nullopt);
    platform::set_console_text_attribute(0x1E);  // ignored without a console
    result = platform::write_stream(platform::Stream::out, bytes);
  }
  CloseHandle(write);
  reader.join();
  EXPECT_FALSE(result) << result.message();
  EXPECT_TRUE(received == bytes) << "\"\\n\" and every other byte must pass unchanged";

  HANDLE closed_write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &closed_write, nullptr, 0));
  CloseHandle(read);
  {
    const StdoutReplaced replaced(closed_write);
    EXPECT_TRUE(platform::write_stream(platform::Stream::out, "lost"));
  }
  CloseHandle(closed_write);
}

TEST(WindowsConsole, AttributesOfAConsoleScreenBufferAreReadAndSet) {
  // A console of our own if there is none; under a headless runner there may be none to have.
  const bool had_console = GetConsoleWindow() != nullptr || AllocConsole();
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (!had_console || console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console available";
  {
    const StdoutReplaced replaced(console);
    EXPECT_TRUE(platform::stdout_is_console());
    const std::optional<std::uint16_t> original = platform::console_text_attributes();
    ASSERT_TRUE(original.has_value());
    platform::set_console_text_attribute(0x1E);  // yellow on blue
    EXPECT_EQ(platform::console_text_attributes().value_or(0) & 0xFF, 0x1E);
    platform::set_console_text_attribute(*original);
    EXPECT_EQ(platform::console_text_attributes(), original);
  }
  CloseHandle(console);
}

TEST(WindowsThreadName, NamesTheCallingThreadWhereTheSystemCan) {
  using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (get == nullptr) GTEST_SKIP() << "thread descriptions need Windows 10 1607";
  std::wstring seen;
  std::thread([&] {
    platform::set_current_thread_name("golden_list_empty \xC3\xA9");
    PWSTR description = nullptr;
    if (SUCCEEDED(get(GetCurrentThread(), &description))) {
      seen = description;
      LocalFree(description);
    }
  }).join();
  EXPECT_EQ(seen, L"golden_list_empty \u00e9");
}

TEST(WindowsBacktrace, NamesTheModuleOfEachFrame) {
  const std::string trace = platform::backtrace_text();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  EXPECT_NE(trace.find(".exe+0x"), std::string::npos) << trace;
}

TEST(WindowsFiles, TempDirIsAbsoluteAndJoinedPathsWork) {
  const std::string dir = platform::make_temp_dir();
  EXPECT_TRUE(fs::path(dir).is_absolute()) << dir;
  EXPECT_EQ(dir.find('/'), std::string::npos) << dir;
  const std::string file = platform::join_path(dir, ".claude/settings.json");
  EXPECT_EQ(file, dir + "\\.claude/settings.json");
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(fs::path(file)) << "{}";
  EXPECT_TRUE(fs::exists(fs::path(dir) / ".claude" / "settings.json"));
  platform::remove_tree(dir);
  EXPECT_FALSE(fs::exists(dir));
}

TEST(WindowsFiles, RemoveTreeCopesWithReadOnlyFilesAndLongPaths) {
  const fs::path root = platform::make_temp_dir();
  fs::path deep = root;
  while (deep.native().size() < 300) deep /= std::wstring(40, L'd');
  // Build the long chain through the extended-length form, which has no MAX_PATH limit.
  fs::path built = root;
  for (auto it = std::next(deep.begin(), std::distance(root.begin(), root.end())); it != deep.end();
       ++it) {
    built /= *it;
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + built.native()).c_str(), nullptr)) << built;
  }
  const std::wstring read_only = root.native() + L"\\read-only.txt";
  std::ofstream(fs::path(read_only)) << "r";
  ASSERT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));

  platform::remove_tree(root.string());
  EXPECT_EQ(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
}

bool is_link(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool make_directory_symlink(const fs::path& link, const fs::path& target) {
  return CreateSymbolicLinkW(
      link.c_str(), target.c_str(),
      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

// A junction (mount point) needs no privilege, unlike a symbolic link.
bool make_junction(const fs::path& link, const fs::path& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const HANDLE handle =
      CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target.native();
  const std::wstring print = target.native();
  // REPARSE_DATA_BUFFER for IO_REPARSE_TAG_MOUNT_POINT: tag, data length, reserved, then the
  // offsets and lengths of both names and the names themselves, each ending in NUL.
  const auto bytes = [](const std::wstring& s) { return static_cast<USHORT>(s.size() * 2); };
  const USHORT data_length = 8 + bytes(substitute) + 2 + bytes(print) + 2;
  std::vector<unsigned char> buffer(8 + data_length);
  const auto put16 = [&](std::size_t at, USHORT v) { std::memcpy(&buffer[at], &v, 2); };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&buffer[0], &tag, 4);
  put16(4, data_length);
  put16(8, 0);
  put16(10, bytes(substitute));
  put16(12, bytes(substitute) + 2);
  put16(14, bytes(print));
  std::memcpy(&buffer[16], substitute.c_str(), bytes(substitute) + 2);
  std::memcpy(&buffer[16 + bytes(substitute) + 2], print.c_str(), bytes(print) + 2);
  DWORD returned = 0;
  const BOOL ok =
      DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(handle);
  return ok;
}

TEST(WindowsFiles, RemoveTreeRemovesDirectoryLinksWithoutFollowingThem) {
  const fs::path outside = platform::make_temp_dir();
  std::ofstream(outside / "target.txt") << "keep me";
  struct Kind {
    const char* name;
    bool (*make)(const fs::path& link, const fs::path& target);
  };
  int tried = 0;
  for (const Kind& kind :
       {Kind{"symbolic link", make_directory_symlink}, Kind{"junction", make_junction}}) {
    SCOPED_TRACE(kind.name);
    const fs::path root = platform::make_temp_dir();
    fs::create_directories(root / "sub");
    const bool made = kind.make(root / "link", outside) && is_link(root / "link") &&
                      kind.make(root / "sub" / "nested", outside) &&
                      is_link(root / "sub" / "nested");
    if (made) {
      ++tried;
      platform::remove_tree(root.string());
      EXPECT_EQ(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
      // The start itself may be a link too: it goes, its target stays.
      const fs::path holder = platform::make_temp_dir();
      if (kind.make(holder / "link", outside) && is_link(holder / "link")) {
        platform::remove_tree((holder / "link").string());
        EXPECT_EQ(GetFileAttributesW((holder / "link").c_str()), INVALID_FILE_ATTRIBUTES);
      }
      platform::remove_tree(holder.string());
    }
    platform::remove_tree(root.string());
    std::ifstream kept(outside / "target.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  }
  platform::remove_tree(outside.string());
  if (tried == 0) GTEST_SKIP() << "this system makes neither symbolic links nor junctions";
}

}  // namespace
