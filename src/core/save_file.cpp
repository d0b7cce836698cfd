#include "save_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

namespace kestrin {
namespace {

std::string describe(const std::string& what, int error) { return what + ": " + std::strerror(error); }

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// Creates a temporary file in `folder` that did not exist before; -1 (errno set) when none could be.
/// Its name has a fixed short length whatever the name of the file it will replace.
int create_temporary(const std::string& folder, std::string& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "/.kestrin-save-%08x", static_cast<unsigned>(random()));
    temporary = folder + name;
    // 0666 less the umask: the permissions of any other file the user saves.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

/// Syncs a folder, so that a rename in it is on disk.
int sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  errno = error;
  return result;
}

}  // namespace

std::variant<ReplacingFile, std::string> ReplacingFile::open(const std::string& path) {
  std::string target = path;
  struct stat link_info {};
  if (::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    // Saving through the link: replacing the link itself would leave the file it names untouched.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return describe("cannot save through the link " + path, errno);
    target = resolved.get();
  }
  struct stat existing {};
  const bool replaces = ::stat(target.c_str(), &existing) == 0;

  std::string temporary;
  const int fd = create_temporary(folder_of(target), temporary);
  if (fd < 0) return describe("cannot create a file in the folder of " + path, errno);
  if (replaces && S_ISREG(existing.st_mode)) {
    // The replaced file's owner and group where the user may give them (only root may give the owner;
    // the group only one the user belongs to), then its permissions, set last as a change of owner may
    // clear the set-id bits.
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), existing.st_gid));
    if (::fchmod(fd, existing.st_mode & 07777) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return describe("cannot keep the permissions of " + path, error);
    }
  }
  return ReplacingFile(path, std::move(target), std::move(temporary), fd);
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : shown_(std::move(other.shown_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      failed_(other.failed_) {}

ReplacingFile::~ReplacingFile() { abandon(); }

void ReplacingFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::optional<std::string> ReplacingFile::append(std::string_view text) {
  if (fd_ < 0 || failed_) return "cannot write " + shown_ + ": the save was abandoned";
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno != EINTR) {
      failed_ = true;
      return describe("cannot write " + shown_, errno);
    }
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::optional<std::string> ReplacingFile::commit() {
  if (fd_ < 0 || failed_) {
    abandon();
    return "cannot write " + shown_ + ": the save was abandoned";
  }
  std::optional<std::string> failure;
  if (::fsync(fd_) != 0) failure = describe("cannot write " + shown_, errno);
  if (::close(fd_) != 0 && !failure) failure = describe("cannot write " + shown_, errno);
  fd_ = -1;
  if (!failure && ::rename(temporary_.c_str(), target_.c_str()) != 0) failure = describe("cannot save " + shown_, errno);
  if (failure) {
    abandon();
    return failure;
  }
  temporary_.clear();
  if (sync_folder(folder_of(target_)) != 0) return describe("cannot sync the folder of " + shown_, errno);
  return std::nullopt;
}

std::optional<std::string> write_file_replacing(const std::string& path, std::string_view contents) {
  auto opened = ReplacingFile::open(path);
  if (auto* failure = std::get_if<std::string>(&opened)) return std::move(*failure);
  auto& file = std::get<ReplacingFile>(opened);
  if (auto failure = file.append(contents)) return failure;
  return file.commit();
}

}  // namespace kestrin
