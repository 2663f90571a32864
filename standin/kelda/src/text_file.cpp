/*
 * Reads and writes whole files in binary mode, so line endings stay as they are, and returns file
 * errors as text for the caller to report.
 */
#include "text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kelda {

base::Result<std::string, FileError> read_file(const fs::path& path) {
  std::error_code ec;
  // On some systems a directory opens like a file and fails only when read, so it is refused
  // first.
  if (fs::is_directory(path, ec)) return base::fail(FileError("it is a directory"));
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail(FileError(std::strerror(errno)));
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return base::fail(FileError("read error"));
  return bytes;
}

base::Result<void, FileError> write_file_replacing(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return base::fail(ec.message());
  fs::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return base::fail(FileError(std::strerror(errno)));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only now; the check must come before the
    // rename replaces the old file.
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return base::fail(FileError("write error"));
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    // Copied first because remove reuses ec and would overwrite the reason.
    const std::string message = ec.message();
    fs::remove(temp, ec);
    return base::fail(message);
  }
  return {};
}

}  // namespace kelda
