// Windows only: copying a directory tree. platform/posix/ mirrors it.
//
// The walk is iterative. Reparse points (symbolic links, junctions) are copied as links, never
// followed: a symbolic link is made again from its target text, any other reparse point gets the
// same reparse data on an empty file or directory.

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "windows/error.h"
#include "windows/handle.h"
#include "windows/paths.h"

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace platform {
namespace {

using Status = base::Result<void, std::error_code>;
using win::failed;
using win::UniqueHandle;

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

Status copy_entry(const std::wstring& from, const std::wstring& to, DWORD attributes,
                  std::vector<std::pair<std::wstring, std::wstring>>& pending) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return copy_link(from, to, attributes);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!CreateDirectoryW(to.c_str(), nullptr)) return failed();
    pending.emplace_back(from, to);
    return {};
  }
  if (!CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS)) {
    return failed();
  }
  return {};
}

}  // namespace

Status copy_tree(const std::string& from, const std::string& to) {
  const auto source = win::os_path(from);
  if (!source) return base::fail(source.error());
  const auto target = win::os_path(to);
  if (!target) return base::fail(target.error());
  const DWORD attributes = GetFileAttributesW(source->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failed();

  std::vector<std::pair<std::wstring, std::wstring>> pending;
  if (Status copied = copy_entry(*source, *target, attributes, pending); !copied) return copied;
  while (!pending.empty()) {
    const auto [dir, copy] = std::move(pending.back());
    pending.pop_back();
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return failed();
    Status copied;
    do {
      const std::wstring_view name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      copied = copy_entry(dir + L"\\" + data.cFileName, copy + L"\\" + data.cFileName,
                          data.dwFileAttributes, pending);
    } while (copied && FindNextFileW(find, &data));
    const DWORD error = GetLastError();
    FindClose(find);
    if (!copied) return copied;
    if (error != ERROR_NO_MORE_FILES) return base::fail(win::windows_error(error));
  }
  return {};
}

}  // namespace platform
