// Windows only: files and directories. platform/posix/ mirrors it.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "temp_names.h"
#include "windows/error.h"
#include "windows/handle.h"
#include "windows/open_directory.h"
#include "windows/paths.h"
#include "windows/wide.h"

namespace platform {
namespace {

using Status = base::Result<void, std::error_code>;
using win::failed;
using win::UniqueHandle;

// Devices, pipes and the console are not files: opening them would give the caller a stream that
// may never end or may block.
base::Result<UniqueHandle, std::error_code> open_regular(const std::wstring& path, DWORD access,
                                                         DWORD disposition) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory open too, so that it is told apart below instead
  // of showing up as "access denied".
  UniqueHandle file(CreateFileW(
      path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // A failed open returns here with the open's own error code; the two checks below concern files
  // that did open. Both ask the open handle, not the path, so they describe the very object the
  // caller gets.
  if (!file) return failed();
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return base::fail(std::make_error_code(std::errc::invalid_argument));
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return failed();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return base::fail(std::make_error_code(std::errc::is_a_directory));
  }
  // What the caller receives is a disk file that is not a directory. On the refusals above the
  // handle is closed as `file` goes out of scope.
  return file;
}

Status write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), count, &written, nullptr)) return failed();
    // A call that succeeds but takes nothing would leave `bytes` unchanged and repeat forever, so
    // it counts as a write fault.
    if (written == 0) return base::fail(win::windows_error(ERROR_WRITE_FAULT));
    // Drop only what was really written; after a short write the next turn goes on with the rest.
    bytes.remove_prefix(written);
  }
  return {};
}

// Writes the bytes and closes the file; the close is checked too, since some file systems report
// write errors only there.
Status write_and_close(UniqueHandle file, std::string_view bytes) {
  if (Status written = write_all(file.get(), bytes); !written) return written;
  // release() gives up ownership first, so the handle is closed exactly once and the result of
  // that close can be seen. On the early return above, the destructor closes the file instead.
  if (!CloseHandle(file.release())) return failed();
  return {};
}

// The directory part of an os_path() path, without the final separator.
std::wstring parent_of(const std::wstring& path) {
  // "\\?\C:\dir\f" gives "\\?\C:\dir", and "\\?\C:\f" gives "\\?\C:". The second is no usable
  // directory without its separator, so callers must put a backslash after the result.
  const std::size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(0, slash);
}

// Where the path's root ends ("\\?\C:\", "\\?\UNC\server\share\"): no directory is made above it.
std::size_t root_length(const std::wstring& path) {
  if (path.starts_with(LR"(\\?\UNC\)")) {
    // The prefix "\\?\UNC\" is 8 units long, so the search starts at the server name. A path that
    // ends before the share's closing separator is all root.
    std::size_t at = path.find(L'\\', 8);                         // after the server
    if (at != std::wstring::npos) at = path.find(L'\\', at + 1);  // after the share
    return at == std::wstring::npos ? path.size() : at + 1;
  }
  // The search skips the 4 units of "\\?\". In "\\?\C:\a" the backslash after the colon is at
  // index 6, so the root is 7 units long.
  const std::size_t at = path.find(L'\\', 4);
  return at == std::wstring::npos ? path.size() : at + 1;
}

// Sixteen hexadecimal digits from one 64-bit draw, padded with zeros: 0x2a becomes
// "000000000000002a". The names are only unlikely to collide, so callers must create their file or
// directory in a way that fails when the name is taken.
std::wstring random_hex() {
  // One generator per thread, so threads never share state; CREATE_NEW settles collisions.
  thread_local std::mt19937_64 engine{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  // Sixteen digits and the terminating NUL.
  wchar_t text[17];
  std::swprintf(text, std::size(text), L"%016llx", static_cast<unsigned long long>(engine()));
  return text;
}

// The directory for temporary files as the system reports it, or an empty string when the call
// fails.
std::wstring temp_root() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    // On success the length leaves out the NUL and is smaller than the buffer. Otherwise it is the
    // size needed, and the loop asks again, since the setting may have changed in between.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length + 1);
  }
}

}  // namespace

// Reads until ReadFile reports zero bytes, which marks the end of a file, and cuts the buffer to
// what arrived. The buffer starts one byte larger than the reported size: a file of 10 bytes fills
// 10 of 11, and the read that finds the end still has room without growing the buffer.
base::Result<std::string, std::error_code> read_file(const std::string& path) {
  auto wide = win::os_path(path);
  if (!wide) return base::fail(wide.error());
  auto file = open_regular(*wide, GENERIC_READ, OPEN_EXISTING);
  if (!file) return base::fail(file.error());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file->get(), &size)) return failed();
  // The size is a hint only: the file may grow or shrink while it is read.
  std::string bytes(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    // A full buffer would make the next request zero bytes long, and its zero result would look
    // like the end of the file. The size is at least 1, so doubling always makes room.
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file->get(), bytes.data() + filled, wanted, &got, nullptr)) return failed();
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

// CREATE_ALWAYS empties an existing file before the new bytes are written, so a reader can see it
// empty or half written. AtomicFile is the way to replace a file in one step.
Status write_file(const std::string& path, std::string_view bytes) {
  auto wide = win::os_path(path);
  if (!wide) return base::fail(wide.error());
  auto file = open_regular(*wide, GENERIC_WRITE, CREATE_ALWAYS);
  if (!file) return base::fail(file.error());
  return write_and_close(std::move(*file), bytes);
}

// Makes an entry directly in this directory; a name that is not a plain entry name is refused
// before any path is built.
Status OpenDirectory::write_new_file(std::string_view name, std::string_view bytes) const {
  if (!detail::is_entry_name(name))
    return base::fail(std::make_error_code(std::errc::invalid_argument));
  auto path = detail::entry_path(path_, name);
  if (!path) return base::fail(path.error());
  // CREATE_NEW fails when the name is taken, so nothing existing is overwritten, and a link
  // standing at that name is not followed. Share mode 0 keeps others from opening the file until
  // it is closed.
  UniqueHandle file(CreateFileW(path->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return base::fail(detail::refusal(*path, GetLastError()));
  return write_and_close(std::move(file), bytes);
}

// Both paths are kept as the OS forms (os_path) in UTF-8, which converts back without loss.
base::Result<AtomicFile, std::error_code> AtomicFile::create(const std::string& path) {
  auto wide = win::os_path(path);
  if (!wide) return base::fail(wide.error());
  const std::optional<std::wstring> prefix = win::to_wide(detail::atomic_temp_prefix(process_id()));
  // The temporary file goes in the target's own directory, so that commit() can rename it within
  // one volume instead of copying it.
  const std::wstring temp = parent_of(*wide) + L"\\" + prefix.value_or(L"") + random_hex();
  UniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return failed();
  // From here the object owns the raw handle, and commit() or discard() closes it.
  return AtomicFile(win::from_wide(*wide).value_or(std::string()),
                    win::from_wide(temp).value_or(std::string()),
                    reinterpret_cast<std::intptr_t>(file.release()));
}

// Gives up the write: closes and deletes the temporary file and leaves the target as it was. After
// commit() or an earlier discard() the handle is -1 and nothing happens.
void AtomicFile::discard() noexcept {
  if (handle_ < 0) return;
  // The file was opened without sharing, so it has to be closed before it can be deleted by name.
  CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
  if (const auto temp = win::to_wide(temp_)) DeleteFileW(temp->c_str());
}

Status AtomicFile::write(std::string_view bytes) {
  if (handle_ < 0) return base::fail(std::make_error_code(std::errc::bad_file_descriptor));
  return write_all(reinterpret_cast<HANDLE>(handle_), bytes);
}

// Closes the temporary file, then renames it over the target. Either way the handle is gone
// afterwards, so a later write() or commit() reports a bad file descriptor.
Status AtomicFile::commit() {
  if (handle_ < 0) return base::fail(std::make_error_code(std::errc::bad_file_descriptor));
  const std::wstring temp = win::to_wide(temp_).value_or(std::wstring());
  const std::wstring target = win::to_wide(path_).value_or(std::wstring());
  // The close is checked too, since some file systems report write errors only there.
  Status done;
  // The close must come before the move, because a file opened without sharing cannot be renamed
  // through its path. If the close fails, the move is skipped and the old target stays.
  if (!CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)))) done = failed();
  if (done && !MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    done = failed();
  }
  // `done` already holds the error, so the result of this deletion cannot replace it.
  if (!done) DeleteFileW(temp.c_str());
  return done;
}

// Whether a process of that id is running (one that may not be opened is, too).
bool detail::process_running(std::uint32_t pid) {
  const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  // A process object can outlive its process while someone holds a handle to it, so opening it
  // proves nothing. The object is signaled once the process ends; a wait of zero that times out
  // means it still runs.
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// True means this call deleted the file. False means there was nothing for it to delete: no such
// path, a directory, or a link. An error is returned only when a regular file was found and could
// not be deleted.
base::Result<bool, std::error_code> detail::remove_regular_file(const std::string& path) {
  auto wide = win::os_path(path);
  if (!wide) return false;
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  if (DeleteFileW(wide->c_str())) return true;
  if (GetLastError() == ERROR_FILE_NOT_FOUND) return false;  // another sweep got there first
  return failed();
}

// Writes go straight to the named file, which is emptied here if it exists.
base::Result<OutputFile, std::error_code> OutputFile::create(const std::string& path) {
  auto wide = win::os_path(path);
  if (!wide) return base::fail(wide.error());
  auto file = open_regular(*wide, GENERIC_WRITE, CREATE_ALWAYS);
  if (!file) return base::fail(file.error());
  return OutputFile(reinterpret_cast<std::intptr_t>(file->release()));
}

// The source is left with -1, the mark of an object without a file, so that only one of the two
// closes the handle.
OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed before the other's handle is taken over; the self-assignment
    // check keeps that from closing the handle about to be kept.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Status OutputFile::write(std::string_view bytes) {
  if (handle_ == -1) return base::fail(win::windows_error(ERROR_INVALID_HANDLE));
  return write_all(reinterpret_cast<HANDLE>(handle_), bytes);
}

// For "\\?\C:\a\b" the root is 7 units long, and the loop makes "\\?\C:\a", then "\\?\C:\a\b". A
// path that is only a root succeeds without creating anything.
Status make_dirs(const std::string& path) {
  auto wide = win::os_path(path);
  if (!wide) return base::fail(wide.error());
  std::wstring full = std::move(*wide);
  while (full.size() > root_length(full) && full.back() == L'\\') full.pop_back();
  // Create each prefix in turn; those that exist already are fine as long as they are directories.
  std::size_t at = root_length(full);
  for (;;) {
    const std::size_t slash = full.find(L'\\', at);
    const std::wstring prefix = full.substr(0, slash);
    if (prefix.size() > root_length(full) && !CreateDirectoryW(prefix.c_str(), nullptr)) {
      // Saved before the next call can overwrite it: if nothing exists at the prefix, the reason
      // worth reporting is why the creation failed. Testing for existence only after a failure
      // also accepts a directory that another process made meanwhile.
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(prefix.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) return base::fail(win::windows_error(error));
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return base::fail(std::make_error_code(std::errc::not_a_directory));
      }
    }
    if (slash == std::wstring::npos) return {};
    at = slash + 1;
  }
}

base::Result<bool, std::error_code> path_exists(const std::string& path, Links links) {
  auto wide = win::os_path(path);
  if (!wide) return base::fail(wide.error());
  // The attributes of a link are its own: the target is not looked at by this call.
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  // Read before any other call can change it; it has a meaning only when the attributes could not
  // be read.
  DWORD error = GetLastError();
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (links == Links::not_followed || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // A link followed: opening it without FILE_FLAG_OPEN_REPARSE_POINT reaches what it names.
    const UniqueHandle target(CreateFileW(
        wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (target) return true;
    error = GetLastError();
    if (error == ERROR_CANT_RESOLVE_FILENAME) return false;  // a loop of links
  }
  // A link whose target is missing ends here too: it exists when links are not followed and does
  // not when they are. Other errors, such as denied access, leave the question open and are
  // returned.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  return base::fail(win::windows_error(error));
}

// Any reparse point counts, junctions as well as symbolic links. A path that does not exist is no
// link, not an error.
base::Result<bool, std::error_code> is_link(const std::string& path) {
  auto wide = win::os_path(path);
  if (!wide) return base::fail(wide.error());
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  return base::fail(win::windows_error(error));
}

base::Result<std::vector<std::string>, std::error_code> directory_entries(const std::string& path) {
  auto wide = win::os_path(path);
  if (!wide) return base::fail(wide.error());
  const auto found = win::find_entries(*wide);
  if (!found) return base::fail(found.error());
  std::vector<std::string> names;
  names.reserve(found->size());
  // A name with no UTF-8 form (an unpaired surrogate) gets replacement characters.
  for (const win::FoundEntry& entry : *found) {
    names.push_back(win::utf16_to_utf8_lossy(win::to_u16(entry.name)));
  }
  return names;
}

// Removes a file or a link, never a real directory. The attributes are read first because Windows
// removes directory links and file links with different calls.
Status remove_file(const std::string& path) {
  auto wide = win::os_path(path);
  if (!wide) return base::fail(wide.error());
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failed();
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT && attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A directory link (symbolic link or junction) goes as itself; its target is not touched.
    if (!RemoveDirectoryW(wide->c_str())) return failed();
    return {};
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return base::fail(std::make_error_code(std::errc::is_a_directory));
  }
  // A symbolic link to a file comes this way as well; DeleteFileW removes the link, not its
  // target.
  if (!DeleteFileW(wide->c_str())) return failed();
  return {};
}

// Joins text only: "a" and "b" give "a\b". Nothing is normalized or looked up on disk.
std::string join_path(std::string_view base, std::string_view rel) {
  std::string joined;
  joined.reserve(base.size() + 1 + rel.size());
  joined.append(base);
  joined.push_back('\\');
  joined.append(rel);
  return joined;
}

base::Result<std::string, std::error_code> absolute_path(const std::string& path) {
  const std::optional<std::wstring> wide = win::to_wide(path);
  if (!wide) return base::fail(win::windows_error(ERROR_NO_UNICODE_TRANSLATION));
  auto full = win::full_path(*wide);
  if (!full) return base::fail(full.error());
  return win::utf8_path(*full);
}

std::string executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the name was cut, so only a smaller one is accepted.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);  // cut short: the name filled the whole buffer
  }
  return win::utf8_path(buffer).value_or(std::string());
}

// The DNS host name without its domain, or an empty string when it cannot be had.
std::string host_name() {
  wchar_t buffer[256];
  DWORD size = std::size(buffer);
  if (!GetComputerNameExW(ComputerNameDnsHostname, buffer, &size)) return {};
  // On success `size` no longer counts the NUL, so the view covers just the name.
  return win::from_wide(std::wstring_view(buffer, size)).value_or(std::string());
}

base::Result<TempDir, std::error_code> TempDir::create(std::string_view prefix,
                                                       std::string_view parent) {
  // With a separator in the prefix, the new directory would land somewhere other than directly in
  // the parent.
  if (prefix.find_first_of("\\/") != std::string_view::npos) {
    return base::fail(win::windows_error(ERROR_INVALID_NAME));
  }
  std::wstring base;
  if (parent.empty()) {
    base = temp_root();
    if (base.empty()) return failed();
  } else {
    const std::optional<std::wstring> wide = win::to_wide(parent);
    if (!wide) return base::fail(win::windows_error(ERROR_NO_UNICODE_TRANSLATION));
    base = *wide;
  }
  // TMP may hold a relative path; the directory's path must be absolute.
  auto root = win::full_path(base);
  if (!root) return base::fail(root.error());
  if (!root->ends_with(L'\\')) root->push_back(L'\\');
  const std::optional<std::wstring> wide_prefix = win::to_wide(prefix);
  if (!wide_prefix) return base::fail(win::windows_error(ERROR_NO_UNICODE_TRANSLATION));
  // Names have the form prefix, process id, "-", 16 random digits; the id keeps processes running
  // at the same time apart.
  const std::wstring stem = *root + *wide_prefix + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = stem + random_hex();
    // The extended-length form is used only for the system calls; the object keeps the ordinary
    // path.
    if (CreateDirectoryW(win::extended_length_path(path).c_str(), nullptr)) {
      auto utf8 = win::utf8_path(path);
      if (!utf8) {
        // The caller could not be told the path, so the directory just made is removed again.
        RemoveDirectoryW(win::extended_length_path(path).c_str());
        return base::fail(utf8.error());
      }
      return TempDir(*std::move(utf8));
    }
    // Only a name already taken is worth another draw. Other errors, such as a missing parent,
    // would come back on each attempt.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return failed();
  }
  return base::fail(win::windows_error(ERROR_ALREADY_EXISTS));
}

}  // namespace platform
