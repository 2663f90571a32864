// Windows only: copying a directory tree into an open directory. platform/posix/ mirrors it.
//
// The walk is depth first. Each target directory is made new and held open (see
// open_directory.cpp) while entries are made in it, every target entry is made new (a name already
// taken is refused), and files are copied byte for byte within the allowance: Windows here gets
// no sparse copy. Reparse points (symbolic links, junctions) are copied as links, never
// followed: a symbolic link is made again from its target text, any other reparse point gets the
// same reparse data on an empty file or directory.

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "windows/error.h"
#include "windows/handle.h"
#include "windows/open_directory.h"
#include "windows/paths.h"
#include "windows/wide.h"

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace platform {
namespace {

using Status = base::Result<void, std::error_code>;
using Copied = base::Result<void, CopyFailure>;
using win::failed;
using win::UniqueHandle;

base::Failure<CopyFailure> stopped(std::string path, std::error_code code) {
  return base::fail(CopyFailure{std::move(path), code});
}

// The head of a symbolic link's reparse data (REPARSE_DATA_BUFFER, which only the driver kit's
// headers declare).
struct SymlinkReparseHead {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
  ULONG flags;
  // The names follow, in UTF-16, at the offsets above counted from here.
};

UniqueHandle open_reparse_point(const std::wstring& path, DWORD access, DWORD disposition) {
  return UniqueHandle(CreateFileW(
      path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      disposition, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

Status make_symbolic_link(const std::wstring& to, const std::vector<std::byte>& data,
                          bool directory) {
  SymlinkReparseHead head;
  if (data.size() < sizeof head) return base::fail(win::windows_error(ERROR_INVALID_REPARSE_DATA));
  std::memcpy(&head, data.data(), sizeof head);
  // The print name is the target as it was given; the substitute name is the system's form of it.
  const bool use_print = head.print_length != 0;
  const std::size_t offset = use_print ? head.print_offset : head.substitute_offset;
  const std::size_t length = use_print ? head.print_length : head.substitute_length;
  if (sizeof head + offset + length > data.size()) {
    return base::fail(win::windows_error(ERROR_INVALID_REPARSE_DATA));
  }
  std::wstring target(length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), data.data() + sizeof head + offset, length);
  const DWORD kind = directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  if (CreateSymbolicLinkW(to.c_str(), target.c_str(),
                          kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    return {};
  }
  // Systems before Windows 10 1703 do not know the unprivileged flag.
  if (GetLastError() == ERROR_INVALID_PARAMETER &&
      CreateSymbolicLinkW(to.c_str(), target.c_str(), kind)) {
    return {};
  }
  return failed();
}

// Gives an empty file or directory made for it the reparse data of the original.
Status make_reparse_point(const std::wstring& to, const std::vector<std::byte>& data,
                          bool directory) {
  if (directory ? !CreateDirectoryW(to.c_str(), nullptr)
                : !UniqueHandle(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr))) {
    return failed();
  }
  const UniqueHandle file = open_reparse_point(to, GENERIC_WRITE, OPEN_EXISTING);
  DWORD returned = 0;
  if (file &&
      DeviceIoControl(file.get(), FSCTL_SET_REPARSE_POINT, const_cast<std::byte*>(data.data()),
                      static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr)) {
    return {};
  }
  const std::error_code error = win::last_error();
  directory ? RemoveDirectoryW(to.c_str()) : DeleteFileW(to.c_str());
  return base::fail(error);
}

Status copy_link(const std::wstring& from, const std::wstring& to, DWORD attributes) {
  const UniqueHandle link = open_reparse_point(from, 0, OPEN_EXISTING);
  if (!link) return failed();
  std::vector<std::byte> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                       static_cast<DWORD>(data.size()), &size, nullptr)) {
    return failed();
  }
  data.resize(size);
  DWORD tag = 0;
  if (size >= sizeof tag) std::memcpy(&tag, data.data(), sizeof tag);
  const bool directory = attributes & FILE_ATTRIBUTE_DIRECTORY;
  if (tag == IO_REPARSE_TAG_SYMLINK) return make_symbolic_link(to, data, directory);
  return make_reparse_point(to, data, directory);
}

using Entry = win::FoundEntry;

// The entries of a directory, read whole before anything is copied from it, the first (in
// code-unit order) last.
base::Result<std::vector<Entry>, std::error_code> list(const std::wstring& dir) {
  auto entries = win::find_entries(dir);
  if (!entries) return entries;
  std::sort(entries->begin(), entries->end(),
            [](const Entry& a, const Entry& b) { return a.name > b.name; });
  return entries;
}

// One directory of the walk: where it is copied from and to, the target held open.
struct Level {
  std::wstring source;
  std::wstring target;
  UniqueHandle held;
  std::string path;            // relative to the directory copied into
  std::vector<Entry> entries;  // still to copy, the next one last
};

class TreeCopy {
 public:
  explicit TreeCopy(CopyAllowance& allowance) : allowance_(allowance) {}

  // Copies `from` to the entry `name` of the held directory whose path is `dir`.
  Copied run(const std::string& dir, const std::string& name, const std::string& from) {
    if (!detail::is_entry_name(name)) {
      return stopped(name, std::make_error_code(std::errc::invalid_argument));
    }
    const auto target = detail::entry_path(dir, name);
    if (!target) return stopped(name, target.error());
    const std::wstring& to = *target;
    const auto source = win::os_path(from);
    if (!source) return stopped(name, source.error());
    const DWORD attributes = GetFileAttributesW(source->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return stopped(name, win::last_error());
    if (!is_plain_dir(attributes)) return copy_leaf(*source, to, attributes, name);
    if (auto down = go_down(*source, to, name); !down) return down;
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.entries.empty()) {
        levels_.pop_back();
        continue;
      }
      const Entry entry = std::move(level.entries.back());
      level.entries.pop_back();
      const std::wstring from_entry = level.source + L"\\" + entry.name;
      const std::wstring to_entry = level.target + L"\\" + entry.name;
      const std::string path = level.path + '/' + win::from_wide(entry.name).value_or("?");
      Copied copied = is_plain_dir(entry.attributes)
                          ? go_down(from_entry, to_entry, path)
                          : copy_leaf(from_entry, to_entry, entry.attributes, path);
      if (!copied) return copied;
    }
    return {};
  }

 private:
  static bool is_plain_dir(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }

  // Makes the target directory, new, holds it and lists the source.
  Copied go_down(const std::wstring& from, const std::wstring& to, const std::string& path) {
    if (!CreateDirectoryW(to.c_str(), nullptr)) {
      return stopped(path, detail::refusal(to, GetLastError()));
    }
    auto held = detail::hold_dir(to, false);
    if (!held) return stopped(path, held.error());
    auto entries = list(from);
    if (!entries) return stopped(path, entries.error());
    levels_.push_back({from, to, std::move(held).value(), path, std::move(entries).value()});
    return {};
  }

  Copied copy_leaf(const std::wstring& from, const std::wstring& to, DWORD attributes,
                   const std::string& path) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (Status copied = copy_link(from, to, attributes); !copied) {
        return stopped(path, detail::refusal(to, static_cast<DWORD>(copied.error().value())));
      }
      return {};
    }
    return copy_file(from, to, path);
  }

  // A plain copy of the bytes the file held when it was opened, within the allowance.
  Copied copy_file(const std::wstring& from, const std::wstring& to, const std::string& path) {
    const UniqueHandle in(CreateFileW(
        from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return stopped(path, win::last_error());
    if (GetFileType(in.get()) != FILE_TYPE_DISK) {
      return stopped(path, std::make_error_code(std::errc::invalid_argument));
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(in.get(), &size)) return stopped(path, win::last_error());
    const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
    if (bytes > allowance_.bytes_left) {
      allowance_.left_out.push_back({path, bytes});
      return {};
    }
    allowance_.bytes_left -= bytes;
    UniqueHandle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!out) return stopped(path, detail::refusal(to, GetLastError()));
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t left = bytes; left > 0;) {
      const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(left, buffer.size()));
      DWORD got = 0;
      if (!ReadFile(in.get(), buffer.data(), want, &got, nullptr)) {
        return stopped(path, win::last_error());
      }
      if (got == 0) break;  // the file shrank meanwhile
      for (DWORD done = 0; done < got;) {
        DWORD written = 0;
        if (!WriteFile(out.get(), buffer.data() + done, got - done, &written, nullptr)) {
          return stopped(path, win::last_error());
        }
        done += written;
      }
      left -= got;
    }
    if (!CloseHandle(out.release())) return stopped(path, win::last_error());
    return {};
  }

  CopyAllowance& allowance_;
  std::vector<Level> levels_;
};

}  // namespace

Copied OpenDirectory::copy_tree(std::string_view name, const std::string& from,
                                CopyAllowance& allowance) const {
  return TreeCopy(allowance).run(path_, std::string(name), from);
}

}  // namespace platform
