// The calling thread's stack as text on POSIX. Only POSIX code belongs here; platform/windows/
// mirrors it.
//
// Names and source lines come from elfutils' libdwfl, which reads the symbol table of each loaded
// module (static functions included, which dladdr cannot see) and its DWARF where present, and
// also names the functions inlined at each address. The library itself is loaded when the first
// trace is asked for, not with the program: loading it and the libraries it needs cost every run
// about a millisecond of start-up. Without it, frames are addresses.

#include <dlfcn.h>
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "stack_frames.h"

namespace platform {
namespace {

using detail::StackFrame;

// The functions of libdw this file calls, each under its own name.
#define LIBDW_FUNCTIONS(X)    \
  X(dwarf_attr)               \
  X(dwarf_attr_integrate)     \
  X(dwarf_diename)            \
  X(dwarf_filesrc)            \
  X(dwarf_formref_die)        \
  X(dwarf_formstring)         \
  X(dwarf_formudata)          \
  X(dwarf_getscopes)          \
  X(dwarf_getscopes_die)      \
  X(dwarf_getsrcfiles)        \
  X(dwarf_tag)                \
  X(dwfl_addrmodule)          \
  X(dwfl_begin)               \
  X(dwfl_end)                 \
  X(dwfl_lineinfo)            \
  X(dwfl_linux_proc_find_elf) \
  X(dwfl_linux_proc_report)   \
  X(dwfl_module_addrdie)      \
  X(dwfl_module_addrinfo)     \
  X(dwfl_module_addrname)     \
  X(dwfl_module_getsrc)       \
  X(dwfl_module_info)         \
  X(dwfl_report_end)          \
  X(dwfl_standard_find_debuginfo)

struct Libdw {
#define LIBDW_MEMBER(name) decltype(&::name) name = nullptr;
  LIBDW_FUNCTIONS(LIBDW_MEMBER)
#undef LIBDW_MEMBER
};

// libdw with every function found, or nullopt. Kept open for the rest of the process.
std::optional<Libdw> load_libdw() {
  void* const library = ::dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  Libdw functions;
  bool complete = true;
#define LIBDW_BIND(name)                                                                \
  functions.name = reinterpret_cast<decltype(functions.name)>(::dlsym(library, #name)); \
  complete = complete && functions.name != nullptr;
  LIBDW_FUNCTIONS(LIBDW_BIND)
#undef LIBDW_BIND
  if (!complete) return std::nullopt;
  return functions;
}
#undef LIBDW_FUNCTIONS

// Loaded on first use.
const Libdw* libdw() {
  static const std::optional<Libdw> loaded = load_libdw();
  return loaded ? &*loaded : nullptr;
}

// The functions behind a session: only called once open_session has given one.
const Libdw& dw() {
  return *libdw();
}

// libelf, underneath libdwfl, is not built thread-safe everywhere: one trace at a time.
std::mutex resolve_mutex;

struct EndSession {
  void operator()(Dwfl* session) const { dw().dwfl_end(session); }
};
using Session = std::unique_ptr<Dwfl, EndSession>;

// The modules mapped into this process; null when libdw cannot be loaded or /proc read.
Session open_session() {
  if (libdw() == nullptr) return nullptr;
  static const Dwfl_Callbacks callbacks = {
      .find_elf = dw().dwfl_linux_proc_find_elf,
      .find_debuginfo = dw().dwfl_standard_find_debuginfo,
      .section_address = nullptr,
      .debuginfo_path = nullptr,  // the standard places
  };
  Session session(dw().dwfl_begin(&callbacks));
  if (!session) return session;
  if (dw().dwfl_linux_proc_report(session.get(), ::getpid()) != 0 ||
      dw().dwfl_report_end(session.get(), nullptr, nullptr) != 0) {
    session.reset();
  }
  return session;
}

// A frame no symbol covers: its address, and the module and offset when the address is in one.
std::string unnamed(Dwfl_Module* module, std::uintptr_t address) {
  Dwarf_Addr start = 0;
  const char* path = module ? dw().dwfl_module_info(module, nullptr, &start, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr)
                            : nullptr;
  return detail::address_frame(address, path, start);
}

// A symbol's name without its version (__libc_start_main@@GLIBC_2.34), demangled.
std::string function_name(std::string_view symbol) {
  return detail::demangled(std::string(symbol.substr(0, symbol.find('@'))).c_str());
}

std::string die_function_name(Dwarf_Die* die) {
  Dwarf_Attribute attribute;
  for (const int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
    if (const char* linkage =
            dw().dwarf_formstring(dw().dwarf_attr_integrate(die, name, &attribute))) {
      return detail::demangled(linkage);
    }
  }
  // No linkage name (an anonymous-namespace function, say): the name qualified by the
  // namespaces and classes around its declaration.
  Dwarf_Die origin_memory;
  Dwarf_Die* origin = dw().dwarf_formref_die(
      dw().dwarf_attr(die, DW_AT_abstract_origin, &attribute), &origin_memory);
  // DWARF's attribute 0x47 leads from an out-of-line definition to its declaration.
  constexpr unsigned kDeclarationOf = 0x47;
  Dwarf_Die declaration_memory;
  if (Dwarf_Die* declaration =
          dw().dwarf_formref_die(dw().dwarf_attr(origin ? origin : die, kDeclarationOf, &attribute),
                                 &declaration_memory)) {
    origin = declaration;
  }
  Dwarf_Die* scopes = nullptr;
  const int count = dw().dwarf_getscopes_die(origin ? origin : die, &scopes);
  const std::unique_ptr<Dwarf_Die, void (*)(void*)> owned_scopes(scopes, &std::free);
  const char* plain = dw().dwarf_diename(die);
  std::string name = plain ? plain : "??";
  for (int i = 1; i < count; ++i) {
    const int tag = dw().dwarf_tag(&scopes[i]);
    if (tag != DW_TAG_namespace && tag != DW_TAG_class_type && tag != DW_TAG_structure_type) {
      continue;
    }
    const char* scope = dw().dwarf_diename(&scopes[i]);
    name = (scope ? std::string(scope) : "(anonymous namespace)") + "::" + name;
  }
  return name;
}

// Where an inlined call stands in the function it was inlined into.
void set_call_site(Dwarf_Die* cu, Dwarf_Die* inlined, StackFrame& frame) {
  Dwarf_Attribute attribute;
  Dwarf_Word file_index = 0;
  Dwarf_Word line = 0;
  Dwarf_Files* files = nullptr;
  std::size_t file_count = 0;
  if (dw().dwarf_formudata(dw().dwarf_attr(inlined, DW_AT_call_file, &attribute), &file_index) !=
          0 ||
      dw().dwarf_formudata(dw().dwarf_attr(inlined, DW_AT_call_line, &attribute), &line) != 0 ||
      dw().dwarf_getsrcfiles(cu, &files, &file_count) != 0 || file_index >= file_count) {
    return;
  }
  if (const char* file = dw().dwarf_filesrc(files, file_index, nullptr, nullptr)) {
    frame.file = file;
    frame.line = static_cast<unsigned>(line);
  }
}

// The frames of one return address, innermost first: the functions inlined at its call, then
// the function whose code it is.
std::vector<StackFrame> frames_at(Dwfl* session, std::uintptr_t return_address) {
  // A return address points past its call: one byte back lies within the calling line.
  const std::uintptr_t address = return_address - 1;
  Dwfl_Module* module = session ? dw().dwfl_addrmodule(session, address) : nullptr;
  const char* symbol = module ? dw().dwfl_module_addrname(module, address) : nullptr;
  StackFrame innermost{.function =
                           symbol ? function_name(symbol) : unnamed(module, return_address)};
  if (Dwfl_Line* line = module ? dw().dwfl_module_getsrc(module, address) : nullptr) {
    int number = 0;
    const char* file = dw().dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
    if (file != nullptr && number > 0) {
      innermost.file = file;
      innermost.line = static_cast<unsigned>(number);
    }
  }
  if (symbol == nullptr) return {innermost};

  Dwarf_Addr bias = 0;
  Dwarf_Die* cu = dw().dwfl_module_addrdie(module, address, &bias);
  Dwarf_Die* scopes = nullptr;
  const int scope_count = cu ? dw().dwarf_getscopes(cu, address - bias, &scopes) : 0;
  const std::unique_ptr<Dwarf_Die, void (*)(void*)> owned_scopes(scopes, &std::free);
  std::vector<StackFrame> frames;
  StackFrame current = innermost;
  for (int i = 0; i < scope_count; ++i) {
    if (dw().dwarf_tag(&scopes[i]) != DW_TAG_inlined_subroutine) continue;
    current.function = die_function_name(&scopes[i]);
    frames.push_back(current);
    current = StackFrame{.function = innermost.function};
    set_call_site(cu, &scopes[i], current);
  }
  frames.push_back(current);
  return frames;
}

// The first frame past this function's own: the unwinder's frames, and a sanitizer's around it,
// come first.
int first_caller(Dwfl* session, void* const* addresses, int count) {
  const auto self = reinterpret_cast<std::uintptr_t>(&backtrace_text);
  for (int i = 0; i < count; ++i) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(addresses[i]) - 1;
    Dwfl_Module* module = session ? dw().dwfl_addrmodule(session, address) : nullptr;
    GElf_Off offset = 0;
    GElf_Sym symbol;
    if (module &&
        dw().dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr) &&
        address - offset == self) {
      return i + 1;
    }
  }
  return 1;
}

}  // namespace

std::string backtrace_text() {
  void* addresses[64];
  const int count = ::backtrace(addresses, 64);
  std::string text;
  const std::lock_guard lock(resolve_mutex);
  const Session session = open_session();
  std::size_t index = 0;
  for (int i = first_caller(session.get(), addresses, count); i < count; ++i) {
    const auto address = reinterpret_cast<std::uintptr_t>(addresses[i]);
    for (const StackFrame& frame : frames_at(session.get(), address)) {
      detail::append_frame(text, index++, frame);
    }
  }
  return text;
}

}  // namespace platform
