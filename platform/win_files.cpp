// Windows only: temporary directories, removing trees, joining paths.

#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/platform.h"
#include "win_error.h"
#include "win_paths.h"
#include "win_wide.h"

namespace platform {
namespace {

std::wstring temp_root() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) win::throw_last_error();
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length + 1);
  }
  // TMP may hold a relative path; the result must be absolute.
  std::wstring root = win::full_path(buffer);
  if (!root.ends_with(L'\\')) root.push_back(L'\\');
  return root;
}

std::wstring random_suffix() {
  // One generator per thread, so threads never share state; CreateDirectoryW settles collisions.
  thread_local std::mt19937_64 engine{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  wchar_t text[17];
  std::swprintf(text, std::size(text), L"%016llx", static_cast<unsigned long long>(engine()));
  return text;
}

void remove_entry(const std::wstring& path, DWORD attributes);

void remove_children(const std::wstring& dir) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    remove_entry(dir + L"\\" + data.cFileName, data.dwFileAttributes);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// A reparse point (symbolic link, junction) is removed as itself: a directory link with
// RemoveDirectoryW, a file link with DeleteFileW; neither call touches the target.
void remove_entry(const std::wstring& path, DWORD attributes) {
  const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  if (!link && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!link) remove_children(path);
    RemoveDirectoryW(path.c_str());
  } else {
    DeleteFileW(path.c_str());
  }
}

}  // namespace

std::string make_temp_dir() {
  const std::wstring root = temp_root();
  const std::wstring prefix =
      root + L"golden_live-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = prefix + random_suffix();
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      std::optional<std::string> utf8 = win::from_wide(path);
      if (utf8) return *utf8;
      RemoveDirectoryW(path.c_str());
      throw std::system_error(win::windows_error(ERROR_NO_UNICODE_TRANSLATION));
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) win::throw_last_error();
  }
  throw std::system_error(win::windows_error(ERROR_ALREADY_EXISTS));
}

void remove_tree(const std::string& path) noexcept {
  try {
    const std::optional<std::wstring> wide = win::to_wide(path);
    if (!wide || wide->empty()) return;
    const std::wstring full = win::extended_length_path(win::full_path(*wide));
    // A scanner or indexer may hold a file open for a moment, which makes a removal fail or
    // leaves a pending delete behind; a couple of short retries cover that.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const DWORD attributes = GetFileAttributesW(full.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) return;
      if (attempt > 0) Sleep(20);
      remove_entry(full, attributes);
    }
  } catch (...) {
    // Removal is best effort by contract.
  }
}

std::string join_path(std::string_view base, std::string_view rel) {
  std::string joined(base);
  joined.push_back('\\');
  joined.append(rel);
  return joined;
}

}  // namespace platform
