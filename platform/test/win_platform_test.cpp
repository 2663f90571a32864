// The Windows layer through the real system: children, environment, streams, console, files.

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_arguments.h"
#include "platform/platform.h"
#include "test_support/files.h"
#include "test_support/lines.h"
#include "windows/error.h"
#include "windows/utf16.h"

namespace {

namespace fs = std::filesystem;

// The first argument selects what the test program does, such as "env", "exit" or "tree"; the
// others are its input. No variable is overridden unless the test fills env_overrides afterwards.
platform::Command child(std::vector<std::string> args) {
  return platform::Command{WIN_TEST_CHILD, std::move(args), {}, std::nullopt};
}

// The child prints UTF-16 units in hexadecimal; this is the same form of an expected text.
std::string units(const std::u16string& text) {
  std::string out;
  for (const char16_t unit : text) {
    char hex[8];
    // Only the first unit goes without a leading blank, since out is still empty then. U+1F600
    // takes two units and becomes "d83d de00". The buffer needs six characters at most: blank,
    // four digits and NUL.
    std::snprintf(hex, sizeof hex, out.empty() ? "%04x" : " %04x", static_cast<unsigned>(unit));
    out += hex;
  }
  return out;
}

std::string units(const std::string& utf8) {
  // The text must be valid UTF-8, because the converted result is dereferenced directly.
  return units(*platform::win::utf8_to_utf16(utf8));
}

// The child writes in text mode, which adds "\r" before each line break.
std::vector<std::string> lines(std::string_view output) {
  return test_support::lines_dropping_cr(output);
}

// A temporary directory for one test, removed with everything in it when the test ends.
platform::TempDir temp_dir() {
  return test_support::temp_dir("win_test-");
}

// Sets or removes a variable of this process through the wide API for one scope.
class ScopedWideEnv {
 public:
  ScopedWideEnv(std::wstring name, const wchar_t* value) : name_(std::move(name)) {
    // A null value removes the variable, which lets a test make sure that it is unset.
    SetEnvironmentVariableW(name_.c_str(), value);
  }
  // A copy would remove the variable at its own end, while the first object's scope still relies
  // on it.
  ScopedWideEnv(const ScopedWideEnv&) = delete;
  ScopedWideEnv& operator=(const ScopedWideEnv&) = delete;
  // Removes the variable instead of bringing back an earlier value, so use this only for names
  // that nothing else in the process needs.
  ~ScopedWideEnv() { SetEnvironmentVariableW(name_.c_str(), nullptr); }

 private:
  std::wstring name_;
};

TEST(WindowsRunCaptured, ArgumentsArriveUnitForUnit) {
  // The lists cover empty arguments, blanks, quotes, backslashes before and away from quotes,
  // characters a shell would act on, and text outside ASCII. Something like %PATH% or * must
  // arrive as written, not expanded. The lambda is there because units is overloaded.
  platform_test::expect_arguments_arrive(
      WIN_TEST_CHILD,
      {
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
      },
      [](const std::string& argument) { return units(argument); });
}

TEST(WindowsRunCaptured, AnOverrideReplacesAVariableSpelledDifferently) {
  // Both variables are set in this process, so the child can only get them by inheritance. They
  // must live until the second child below has run.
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

  // Without overrides the child still finds the variable by a name in lowercase, and reports it in
  // the spelling and with the accented letter it was set with.
  const platform::Finished untouched = platform::run_captured(child({"env", "goldenwin_other"}));
  EXPECT_EQ(lines(untouched.out), std::vector<std::string>{units(u"GOLDENWIN_OTHER=kept \u00e9")});
}

TEST(WindowsRunCaptured, ExitCodeIsReadBitForBitAsSigned) {
  // Windows exit codes are unsigned 32-bit numbers, and the same bits are read as signed. c0000005
  // is 3221225477; less 4294967296, that is -1073741819.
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
  // TRUE makes both ends of this pipe inheritable, so a child started with plain handle
  // inheritance would receive them.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
  char value[32];
  // An inherited handle has the same value in the child, so its number, passed in hexadecimal, is
  // all the child needs to try writing to it.
  std::snprintf(value, sizeof value, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(write)));

  const platform::Finished finished = platform::run_captured(child({"write-handle", value}));
  EXPECT_EQ(finished.exit_code, 0);
  // Our own write end must go before the read: while any writer is left, ReadFile on an empty pipe
  // waits instead of failing.
  CloseHandle(write);
  char buffer[16];
  DWORD got = 0;
  // Bytes written by the child would be delivered first and make this succeed. With nothing
  // written and no writer left, it fails with ERROR_BROKEN_PIPE.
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
  // A quote in the program name cannot be expressed at all, since argv[0] has no escapes. A NUL
  // would cut the command line short, and "=" would move the border between name and value.
  // Conditions are either portable errc values or exact Windows codes in windows_category.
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
      // Reached only if nothing was thrown. Unlike FAIL, it does not leave the test, so the
      // remaining cases still run.
      ADD_FAILURE() << "the child was started";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), c.condition) << e.code().message();
    }
  }
  // Invalid UTF-8 has no UTF-16 form; the call must fail instead of passing something else.
  EXPECT_THROW(platform::run_captured(child({"args", "bad \xFF"})), std::system_error);
}

TEST(WindowsRunCaptured, BatchFilesAreRefusedRatherThanRunThroughTheShell) {
  const platform::TempDir temp = temp_dir();
  const fs::path dir = temp.path();
  // The names vary the case of the extension and add further dots, so a check for exactly ".bat"
  // or for the first dot would miss some.
  for (const char* name : {"run.bat", "RUN.CMD", "dotted.name.Bat"}) {
    SCOPED_TRACE(name);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the attempt to run it.
    std::ofstream(dir / name) << "@echo ran> marker.txt\r\n";
    try {
      // If cmd.exe read this line, "&" would start a second command. The last member is the
      // directory in which the marker is looked for afterwards.
      platform::run_captured({(dir / name).string(), {"&", "echo", "injected"}, {}, dir.string()});
      ADD_FAILURE() << "the batch file was started";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::executable_format_error) << e.code().message();
    }
    // Checked after the exception too: an error reported once the script had already run would
    // leave the marker behind.
    EXPECT_FALSE(fs::exists(dir / "marker.txt"));
  }
}

TEST(WindowsRunCaptured, StartFailureCarriesTheSystemsTextWithoutLineEndOrFullStop) {
  try {
    platform::run_captured({"C:\\golden-no-such-dir\\kelda.exe", {}, {}, {}});
    FAIL() << "the child was started";
  } catch (const std::system_error& e) {
    const std::string message = e.code().message();
    // Must stop the test here, since back() on an empty string is undefined.
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_NE(message.back(), '.') << message;
    EXPECT_EQ(message.find("unknown error"), std::string::npos) << message;
  }
}

// read_env separates three outcomes: a value, an empty optional for an unset variable, and an
// error for a value that is not valid UTF-16. env_var folds the last two into an empty optional.
TEST(WindowsEnvVar, ReadsUtf16ValuesAndTellsUnpairedSurrogatesFromUnset) {
  struct Case {
    const wchar_t* set;  // nullptr: unset
    std::optional<std::string> read;
    bool not_text = false;
  };
  // 0xD800 opens a surrogate pair, but "b" cannot close it, so the value has no UTF-8 form.
  const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  // The cases keep bare pointers, so this string and the array above must outlive them.
  const std::wstring long_value(1000, L'x');  // longer than a first guess
  const std::vector<Case> cases = {
      {L"plain", "plain"},
      {L"", ""},
      {L"h\u00e9llo \u2713 \U0001F600", "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {lone_surrogate, std::nullopt, true},
      {nullptr, std::nullopt},
      {long_value.c_str(), std::string(1000, 'x')},
  };
  for (const auto& c : cases) {
    const ScopedWideEnv env(L"GOLDENWIN_VALUE", c.set);
    const auto read = platform::read_env("goldenwin_value");  // names ignore case
    // Only the row with the lone surrogate expects an error; the unset variable is a success with
    // an empty optional.
    EXPECT_EQ(read.has_value(), !c.not_text);
    if (read) {
      EXPECT_EQ(*read, c.read);
    }
    EXPECT_EQ(platform::env_var("GOLDENWIN_VALUE"), c.read);
  }
  // A name that is not valid UTF-8 cannot belong to any variable, so the answer is "unset" and not
  // an error.
  const auto bad_name = platform::read_env("bad \xFF name");
  ASSERT_TRUE(bad_name);
  EXPECT_EQ(*bad_name, std::nullopt);
}

// Puts a handle in place of standard output for one scope.
class StdoutReplaced {
 public:
  // The old handle is fetched in the initializer, before the body replaces it; the other way
  // round, the new handle would be saved.
  explicit StdoutReplaced(HANDLE handle) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  StdoutReplaced(const StdoutReplaced&) = delete;
  StdoutReplaced& operator=(const StdoutReplaced&) = delete;
  // Only puts the old handle back. The replacement still belongs to the caller, who closes it
  // after this scope.
  ~StdoutReplaced() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

TEST(WindowsWriteStream, PipeGetsEveryByteAndAClosedPipeIsAnError) {
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  // One MiB is far more than the pipe buffers, so the write can finish only while the other thread
  // reads.
  std::string bytes(1 << 20, '\0');
  // 251 is prime and shares no factor with the 4096-byte reads, so a lost or repeated block shifts
  // the pattern and shows. The values 0 to 250 include NUL, "\r" and "\n".
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr)) received.append(buffer, got);
  });
  base::Result<void, std::error_code> result;
  {
    const StdoutReplaced replaced(write);
    EXPECT_FALSE(platform::stdout_is_console());
    EXPECT_EQ(platform::console_text_attributes(), std::nullopt);
    platform::set_console_text_attribute(0x1E);  // ignored without a console
    result = platform::write_stream(platform::Stream::out, bytes);
  }
  // Closing the last write end makes ReadFile fail and so ends the reader's loop. Joining first
  // would wait forever; looking at received before the join would be a data race.
  CloseHandle(write);
  reader.join();
  EXPECT_TRUE(result) << result.error().message();
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both megabytes on a mismatch.
  EXPECT_TRUE(received == bytes) << "\"\\n\" and every other byte must pass unchanged";

  HANDLE closed_write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &closed_write, nullptr, 0));
  // The reader is gone before anything is written, so the write has to report an error.
  CloseHandle(read);
  {
    const StdoutReplaced replaced(closed_write);
    EXPECT_FALSE(platform::write_stream(platform::Stream::out, "lost"));
  }
  CloseHandle(closed_write);
}

TEST(WindowsConsole, AttributesOfAConsoleScreenBufferAreReadAndSet) {
  // A console of our own if there is none; under a headless runner there may be none to have.
  const bool had_console = GetConsoleWindow() != nullptr || AllocConsole();
  // CONOUT$ opens the console's active screen buffer even when standard output is redirected, as
  // it often is under a test runner.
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
    // The low byte holds the text and background colours; higher attribute bits are left out of
    // the comparison. A failed read counts as 0 and so does not match.
    EXPECT_EQ(platform::console_text_attributes().value_or(0) & 0xFF, 0x1E);
    // The console may be the developer's own, so its colours are put back.
    platform::set_console_text_attribute(*original);
    EXPECT_EQ(platform::console_text_attributes(), original);
  }
  CloseHandle(console);
}

TEST(WindowsThreadName, NamesTheCallingThreadWhereTheSystemCan) {
  using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time because an import would keep the whole test program from starting on
  // systems without the function. The step through void (*)() avoids compiler warnings about casts
  // between unlike function types.
  const auto get = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (get == nullptr) GTEST_SKIP() << "thread descriptions need Windows 10 1607";
  std::wstring seen;
  // A thread of its own takes the name, so the test runner's thread keeps its own.
  std::thread([&] {
    platform::set_current_thread_name("golden_list_empty \xC3\xA9");
    PWSTR description = nullptr;
    if (SUCCEEDED(get(GetCurrentThread(), &description))) {
      // Copied before the release: the system allocates the description and the caller must free
      // it with LocalFree. If reading it fails, seen stays empty and the check after the join
      // fails.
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
  // The test program must appear as a module name with a hexadecimal offset, a form that needs no
  // debug symbols.
  EXPECT_NE(trace.find(".exe+0x"), std::string::npos) << trace;
}

TEST(WindowsFiles, TempDirIsAbsoluteWithThePrefixAndJoinedPathsWork) {
  platform::TempDir temp = temp_dir();
  const std::string dir = temp.path();
  EXPECT_TRUE(fs::path(dir).is_absolute()) << dir;
  EXPECT_EQ(dir.find('/'), std::string::npos) << dir;
  // Windows does not turn "/" into a backslash in paths with this prefix, so a directory in that
  // form would break the joined path below.
  EXPECT_EQ(dir.find("\\\\?\\"), std::string::npos) << dir;
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(fs::path(dir).filename().string().rfind("win_test-", 0), 0u) << dir;
  const std::string file = platform::join_path(dir, ".claude/settings.json");
  // One backslash joins the parts and the slash inside the second part stays. The calls that
  // follow show that such a mixed path works.
  EXPECT_EQ(file, dir + "\\.claude/settings.json");
  ASSERT_TRUE(platform::make_dirs(platform::join_path(dir, ".claude")));
  ASSERT_TRUE(platform::write_file(file, "{}"));
  EXPECT_TRUE(fs::exists(fs::path(dir) / ".claude" / "settings.json"));
  EXPECT_TRUE(temp.remove());
  EXPECT_FALSE(fs::exists(dir));
}

TEST(WindowsFiles, ReadFileTakesOnlyRegularFiles) {
  const platform::TempDir temp = temp_dir();
  struct Case {
    std::string path;
    std::error_condition condition;
  };
  // The device NUL can be opened like a file but is not a regular one. The string with an embedded
  // NUL would reach a C interface as "a", so it must be refused as a name and not looked up in
  // shortened form.
  const std::vector<Case> cases = {
      {temp.path(), std::errc::is_a_directory},
      {"NUL", std::errc::invalid_argument},
      {"\\\\.\\pipe\\golden-no-such-pipe", std::errc::no_such_file_or_directory},
      {temp.join("missing"), std::errc::no_such_file_or_directory},
      {std::string("a\0b", 3),
       std::error_condition(ERROR_INVALID_NAME, platform::win::windows_category())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto read = platform::read_file(c.path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.condition) << read.error().message();
  }
}

TEST(WindowsFiles, AtomicWriteReplacesTheFileAndLeavesNoTemporaryFile) {
  const platform::TempDir temp = temp_dir();
  const std::string file = temp.join("golden.stdout");
  ASSERT_TRUE(platform::write_file(file, "old"));
  // Holds both "\r\n" and a bare "\n", so a translation of line ends on writing or reading would
  // show.
  ASSERT_TRUE(platform::write_file_atomic(file, "new\r\nbytes\n"));
  EXPECT_EQ(platform::read_file(file).value_or("?"), "new\r\nbytes\n");
  // One entry means that the target alone is left; a forgotten temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

// Runs remove_tree on a thread with a small stack, where a walk that recursed per level would
// run out of stack long before the bottom of a deep chain.
base::Result<void, std::error_code> remove_tree_on_small_stack(const std::string& path) {
  // Lives in the caller's frame and is shared with the thread by pointer. The result is optional
  // so that a thread that ended before storing one can be told apart.
  struct Call {
    const std::string& path;
    std::optional<base::Result<void, std::error_code>> result;
  } call{path, std::nullopt};
  // The flag makes 64 KiB the reserved size of the stack. Without it the number would set only the
  // memory committed at first, and the reserve would keep the program's default.
  const HANDLE thread = CreateThread(
      nullptr, 64 * 1024,
      [](void* data) -> DWORD {
        auto& c = *static_cast<Call*>(data);
        c.result = platform::remove_tree(c.path);
        return 0;
      },
      &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) throw std::system_error(platform::win::last_error());
  // Must come before any return, because the thread uses call in this frame.
  WaitForSingleObject(thread, INFINITE);
  DWORD status = 0;
  GetExitCodeThread(thread, &status);
  CloseHandle(thread);
  // No result means that the thread ended inside remove_tree; its exit status then says how, for
  // example by a stack overflow.
  if (!call.result)
    throw std::runtime_error("the removal thread ended with " + std::to_string(status));
  return *call.result;
}

TEST(WindowsFiles, RemoveTreeCopesWithReadOnlyEntriesLongPathsAndDepth) {
  const platform::TempDir temp = temp_dir();
  const std::wstring root = fs::path(temp.path()).native();
  // A chain deeper than a removal that recursed per level could take on a small stack, and far
  // longer than MAX_PATH; built through the extended-length form, which has no limit.
  std::wstring deep = L"\\\\?\\" + root;
  // 150 levels of two characters add 300 to the path, while MAX_PATH is 260.
  for (int level = 0; level < 150; ++level) {
    deep += L"\\d";
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << level;
  }
  std::ofstream(fs::path(deep + L"\\bottom.txt")) << "b";
  const std::wstring read_only_dir = root + L"\\read-only-dir";
  ASSERT_TRUE(CreateDirectoryW(read_only_dir.c_str(), nullptr));
  std::ofstream(fs::path(read_only_dir + L"\\read-only.txt")) << "r";
  // The new flag is combined with the attributes already there. Windows refuses to delete a
  // read-only file, so the removal has to deal with the attribute itself.
  for (const std::wstring& path : {read_only_dir + L"\\read-only.txt", read_only_dir}) {
    ASSERT_TRUE(SetFileAttributesW(path.c_str(),
                                   GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY));
  }

  EXPECT_TRUE(remove_tree_on_small_stack(temp.path()));
  // INVALID_FILE_ATTRIBUTES here means that nothing is left at this path, the root included.
  EXPECT_EQ(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(platform::remove_tree(temp.path())) << "a missing tree is already removed";
}

TEST(WindowsFiles, RemoveTreeReportsAFileItCannotRemoveAndRemovesTheRest) {
  const platform::TempDir temp = temp_dir();
  ASSERT_TRUE(platform::make_dirs(temp.join("a\\b")));
  ASSERT_TRUE(platform::write_file(temp.join("a\\b\\held.txt"), "held"));
  ASSERT_TRUE(platform::write_file(temp.join("a\\free.txt"), "free"));
  // Open without sharing delete: nobody may remove the file while this handle lives.
  const HANDLE held = CreateFileW(fs::path(temp.join("a\\b\\held.txt")).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // held.txt keeps its parent directories b and a in place, but free.txt beside them must still
  // go.
  const auto removed = platform::remove_tree(temp.join("a"));
  // Closed before the assertions, so that a failed one does not leave the file locked against the
  // cleanup of temp.
  CloseHandle(held);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(),
            std::error_condition(ERROR_SHARING_VIOLATION, platform::win::windows_category()))
      << removed.error().message();
  // A query that fails counts as "still there", so the check cannot pass by accident.
  EXPECT_EQ(platform::path_exists(temp.join("a\\free.txt")).value_or(true), false);
  // The handle is closed now, so a second call finishes what the first one left.
  EXPECT_TRUE(platform::remove_tree(temp.join("a")));
  EXPECT_EQ(platform::path_exists(temp.join("a")).value_or(true), false);
}

bool is_link(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // The first test is needed because INVALID_FILE_ATTRIBUTES has every bit set and would look like
  // a link. Symbolic links and junctions both carry the reparse point attribute.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
bool make_directory_symlink(const fs::path& link, const fs::path& target) {
  // The last flag permits creation without privilege where developer mode is on. Elsewhere the
  // call may fail, and the caller then goes on with the other kind of link.
  return CreateSymbolicLinkW(
      link.c_str(), target.c_str(),
      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

// A junction (mount point) needs no privilege, unlike a symbolic link.
bool make_junction(const fs::path& link, const fs::path& target) {
  // A junction is an existing empty directory that is given reparse data, so the directory comes
  // first.
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  // Backup semantics are required to open a directory at all; the other flag opens the entry
  // itself and not what it may point to.
  const HANDLE handle =
      CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target.native();
  const std::wstring print = target.native();
  // REPARSE_DATA_BUFFER for IO_REPARSE_TAG_MOUNT_POINT: tag, data length, reserved, then the
  // offsets and lengths of both names and the names themselves, each ending in NUL.
  const auto bytes = [](const std::wstring& s) { return static_cast<USHORT>(s.size() * 2); };
  // The 8 stands for the four 16-bit offsets and lengths, and each 2 for a closing NUL. For the
  // target C:\t the names take 16 and 8 bytes, so this is 8 + 16 + 2 + 8 + 2 = 36 and the buffer
  // has 44.
  const USHORT data_length = 8 + bytes(substitute) + 2 + bytes(print) + 2;
  std::vector<unsigned char> buffer(8 + data_length);
  const auto put16 = [&](std::size_t at, USHORT v) { std::memcpy(&buffer[at], &v, 2); };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&buffer[0], &tag, 4);
  put16(4, data_length);
  put16(8, 0);
  put16(10, bytes(substitute));
  // Offsets count from the start of the names, at byte 16 of the buffer. With C:\t the print name
  // is at offset 18, hence at byte 34. The lengths do not include the NULs.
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

TEST(WindowsFiles, LinksAreCopiedAndRemovedAsLinksAndNeverWrittenThrough) {
  // Kept apart from the tree under test, so target.txt can be harmed only through a link.
  const platform::TempDir outside_dir = temp_dir();
  const fs::path outside = outside_dir.path();
  std::ofstream(outside / "target.txt") << "keep me";
  struct Kind {
    const char* name;
    bool (*make)(const fs::path& link, const fs::path& target);
  };
  // Counts the kinds of link this system could make; the test is skipped only when there were
  // none.
  int tried = 0;
  for (const Kind& kind :
       {Kind{"symbolic link", make_directory_symlink}, Kind{"junction", make_junction}}) {
    SCOPED_TRACE(kind.name);
    const platform::TempDir temp = temp_dir();
    const fs::path root = fs::path(temp.path()) / "tree";
    fs::create_directories(root / "sub");
    // Each link is checked after it is made, so the test never mistakes an ordinary directory for
    // one. One link sits at the top and one deeper down.
    const bool made = kind.make(root / "link", outside) && is_link(root / "link") &&
                      kind.make(root / "sub" / "nested", outside) &&
                      is_link(root / "sub" / "nested");
    if (made) {
      ++tried;
      const fs::path copy = fs::path(temp.path()) / "copy";
      {
        // The open directories are held until here: held, they cannot be removed.
        auto into = platform::OpenDirectory::make(temp.path());
        ASSERT_TRUE(into);
        // target.txt holds 7 bytes, so one byte is too little to copy it through a link, while
        // copying the links as links needs no content.
        platform::CopyAllowance allowance{.bytes_left = 1};
        EXPECT_TRUE(into->copy_tree("copy", root.string(), allowance));
        // Nothing is made through a link below an open directory.
        auto below = platform::OpenDirectory::make(root.string());
        ASSERT_TRUE(below);
        const auto links = std::errc::too_many_symbolic_link_levels;
        EXPECT_EQ(below->make_dir("link").error(), links);
        EXPECT_EQ(below->write_new_file("link", "x").error(), links);
      }
      EXPECT_TRUE(is_link(copy / "link"));
      EXPECT_TRUE(is_link(copy / "sub" / "nested"));
      // The copy must point to the same target as the original, not into the copied tree.
      EXPECT_EQ(fs::read_symlink(copy / "sub" / "nested"),
                fs::read_symlink(root / "sub" / "nested"));
      EXPECT_TRUE(platform::remove_tree(copy.string()));
      EXPECT_TRUE(platform::remove_tree(root.string()));
      EXPECT_EQ(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
      // The start itself may be a link too: it goes, its target stays.
      if (kind.make(root, outside) && is_link(root)) {
        // The tree was removed just before, so its name was free to become the link.
        EXPECT_TRUE(platform::remove_tree(root.string()));
        EXPECT_EQ(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
      }
    }
    // Read again after each kind, since following a link during the copy or a removal would have
    // changed or deleted this file.
    std::ifstream kept(outside / "target.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  }
  if (tried == 0) GTEST_SKIP() << "this system makes neither symbolic links nor junctions";
}

// Ending every child runs in a process of its own (a death test): it cannot be undone.
TEST(WindowsEndAllChildren, EndsEachChildWithWhatItStartedAndEveryLaterOne) {
  // Windows has no fork, so a death test starts the program again and runs the test up to the
  // EXPECT_EXIT there. That process makes a directory of its own here and must remove it itself.
  const platform::TempDir temp = temp_dir();
  const std::string marker = temp.join("grandchild-started");
  const std::string late_marker = temp.join("late-grandchild-started");
  // The expected text is matched against the standard error of the process. Exit code 2 would mean
  // that the late child got as far as starting its grandchild.
  EXPECT_EXIT(
      {
        std::thread ended([&] {
          // The grandchild keeps standard output open: run_captured returns only once it is gone.
          const platform::Finished finished = platform::run_captured(child({"tree", marker}));
          // This line comes before the one about the late child because the thread is joined
          // before that child is started.
          std::fprintf(stderr, "tree ended with %d\n", static_cast<int>(finished.exit_code));
        });
        // Waits for the grandchild; a bound only so that a broken child cannot hang the test.
        for (int i = 0; i < 6000 && !fs::exists(marker); ++i) Sleep(10);
        platform::end_all_children();
        ended.join();
        const platform::Finished late = platform::run_captured(child({"tree", late_marker}));
        std::fprintf(stderr, "late child ended with %d\n", static_cast<int>(late.exit_code));
        const bool late_ran = fs::exists(late_marker);
        (void)platform::remove_tree(temp.path());  // std::exit skips the destructor
        std::exit(late_ran ? 2 : 0);
      },
      testing::ExitedWithCode(0), "tree ended with -1\nlate child ended with -1\n");
}

// A child still running at its deadline is ended with the grandchild that holds its output (so
// run_captured returns at all), and what it wrote until then is kept; a later child runs as
// usual.
TEST(WindowsDeadline, EndsTheChildWithWhatItStartedAndKeepsWhatItWrote) {
  const platform::TempDir temp = temp_dir();
  const std::string marker = temp.join("grandchild-started");
  // The deadline must leave the child time to print its line and the grandchild time to create the
  // marker, as both are checked below.
  const platform::Finished ended = platform::run_captured(
      child({"tree", marker}), std::chrono::steady_clock::now() + std::chrono::milliseconds(1500));
  EXPECT_TRUE(ended.timed_out);
  EXPECT_TRUE(ended.ended_early);
  EXPECT_EQ(ended.exit_code, -1);
  EXPECT_EQ(lines(ended.out), std::vector<std::string>{"tree"});
  EXPECT_TRUE(fs::exists(marker));

  // Unlike end_all_children, a deadline affects just the one run. The child reads its code as
  // hexadecimal, in which 7 is the same.
  const platform::Finished later = platform::run_captured(child({"exit", "7"}));
  EXPECT_FALSE(later.timed_out);
  EXPECT_EQ(later.exit_code, 7);
}

TEST(WindowsEndAsSignal, EndsWithTheStatusOfCtrlC) {
  // The status is c000013a, or -1073741510 as an int, the value listed for Ctrl+C in the exit code
  // test. If the call returned, the death test would fail.
  EXPECT_EXIT(platform::end_as_signal(SIGINT),
              testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
}

// Ctrl-C reaches every process of a console: the process of the death test takes a console of
// its own first, so that only it gets the event.
TEST(WindowsWatchStopSignals, CtrlCCallsOnStopOnceOnAnotherThread) {
  // Codes 3 and 4 tell a missing console and a failed event apart from success. Only the callback
  // exits with 0, and the main thread sleeps so that it cannot end the process first.
  EXPECT_EXIT(
      {
        FreeConsole();
        if (!AllocConsole()) {
          std::fprintf(stderr, "no console\n");
          std::exit(3);
        }
        const DWORD main_thread = GetCurrentThreadId();
        platform::watch_stop_signals([main_thread](int signal_number) {
          // Signal 2 is SIGINT. The main thread's id was taken before the callback was registered,
          // so the text shows whether the callback ran on a different thread.
          std::fprintf(stderr, "stop %d on %s thread\n", signal_number,
                       GetCurrentThreadId() == main_thread ? "the main" : "another");
          std::exit(0);
        });
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) std::exit(4);
        Sleep(INFINITE);
      },
      testing::ExitedWithCode(0), "stop 2 on another thread");
}

}  // namespace
