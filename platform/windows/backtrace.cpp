// Windows only: a description of the calling thread's stack.
//
// Names and source lines come from DbgHelp, as far as it can find symbols for each module;
// frames it cannot name show their module and offset. Nothing is loaded until a trace is asked for.

#include <windows.h>
// DbgHelp needs the types of windows.h.
#include <dbghelp.h>

#include <cstdint>
#include <mutex>
#include <sstream>

#include "platform/platform.h"
#include "stack_frames.h"
#include "windows/wide.h"

namespace platform {
namespace {

using detail::StackFrame;

// Every DbgHelp function is single-threaded.
std::mutex dbghelp_mutex;

std::string narrow(std::wstring_view wide) {
  return win::utf16_to_utf8_lossy(win::to_u16(wide));
}

// The module and offset of an address, or the address alone outside every module.
std::string unnamed(std::uintptr_t address) {
  std::ostringstream text;
  HMODULE module = nullptr;
  wchar_t path[MAX_PATH];
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(address), &module) &&
      GetModuleFileNameW(module, path, MAX_PATH) != 0) {
    std::wstring_view file = path;
    file = file.substr(file.find_last_of(L"\\/") + 1);
    text << narrow(file) << "+0x" << std::hex << address - reinterpret_cast<std::uintptr_t>(module);
  } else {
    text << "0x" << std::hex << address;
  }
  return text.str();
}

StackFrame describe(bool symbols, std::uintptr_t return_address) {
  StackFrame frame;
  if (symbols) {
    HANDLE process = GetCurrentProcess();
    // A return address points past its call: one byte back lies within the calling line.
    const DWORD64 address = return_address - 1;
    alignas(SYMBOL_INFOW) char buffer[sizeof(SYMBOL_INFOW) + MAX_SYM_NAME * sizeof(wchar_t)] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFOW*>(buffer);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFOW);
    symbol->MaxNameLen = MAX_SYM_NAME;
    DWORD64 displacement = 0;
    if (SymFromAddrW(process, address, &displacement, symbol) && symbol->NameLen > 0) {
      frame.function = detail::demangled(narrow({symbol->Name, symbol->NameLen}).c_str());
    }
    IMAGEHLP_LINEW64 line = {};
    line.SizeOfStruct = sizeof line;
    DWORD line_displacement = 0;
    if (SymGetLineFromAddrW64(process, address, &line_displacement, &line) &&
        line.FileName != nullptr) {
      frame.file = narrow(line.FileName);
      frame.line = line.LineNumber;
    }
  }
  if (frame.function.empty()) frame.function = unnamed(return_address);
  return frame;
}

}  // namespace

std::string backtrace_text() {
  void* frames[62];
  // Skips this function's own frame.
  const USHORT count = CaptureStackBackTrace(1, std::size(frames), frames, nullptr);
  const std::lock_guard lock(dbghelp_mutex);
  HANDLE process = GetCurrentProcess();
  SymSetOptions(SymGetOptions() | SYMOPT_UNDNAME | SYMOPT_LOAD_LINES | SYMOPT_DEFERRED_LOADS);
  const bool symbols = SymInitializeW(process, nullptr, TRUE);
  std::string text;
  for (USHORT i = 0; i < count; ++i) {
    detail::append_frame(text, i, describe(symbols, reinterpret_cast<std::uintptr_t>(frames[i])));
  }
  if (symbols) SymCleanup(process);
  return text;
}

}  // namespace platform
