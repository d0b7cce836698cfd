#include "save_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace kestrin {
namespace {

std::string describe(const std::string& what, int error) { return what + ": " + std::strerror(error); }

/// Creates a temporary file beside `path` that did not exist before; -1 (errno set) when none could be.
int create_temporary(const std::string& path, std::string& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%08x", static_cast<unsigned>(random()));
    temporary = path + suffix;
    // 0666 less the umask: the permissions of any other file the user saves.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::optional<std::string> write_file_replacing(const std::string& path, std::string_view contents) {
  std::string temporary;
  const int fd = create_temporary(path, temporary);
  if (fd < 0) return describe("cannot create a file in the folder of " + path, errno);

  std::optional<std::string> failure;
  for (std::size_t written = 0; written < contents.size() && !failure;) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno != EINTR) failure = describe("cannot write " + path, errno);
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  if (!failure && ::fsync(fd) != 0) failure = describe("cannot write " + path, errno);
  if (::close(fd) != 0 && !failure) failure = describe("cannot write " + path, errno);
  if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0) failure = describe("cannot save " + path, errno);
  if (failure) ::unlink(temporary.c_str());
  return failure;
}

}  // namespace kestrin
