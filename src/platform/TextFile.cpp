/*
 * Reads whole files through ReadRegularFile under a size limit, and writes them by filling the
 * temporary file of a ReplacingFile, calling Commit only after every byte was written.
 */
#include "platform/TextFile.h"

#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

std::error_code WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // write may take fewer bytes than asked; the loop goes on with the rest.
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::optional<std::string> ReadTextFile(const std::filesystem::path& file) {
  FileContent content = ReadRegularFile(file, TextFileLimit);
  if (!content) return std::nullopt;
  return std::move(content.bytes);
}

std::error_code WriteFileAtomically(const std::filesystem::path& file, std::string_view content) {
  ReplacingFile replacing(file, 0600);
  if (!replacing.Opened()) return replacing.OpenError();
  const int fd = ::open(replacing.TemporaryPath().c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  // The result holds its own copy of the error number, so close cannot overwrite it.
  const std::error_code error = WriteAll(fd, content);
  ::close(fd);
  if (error) return error;
  return replacing.Commit();
}

}  // namespace platform
