// Writing a file the user chose in a save dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrin {

/// A save in progress: the text goes into a new temporary file in the folder of the file it replaces, and
/// only commit() puts it under the chosen name, whole; until then the chosen name is as it was.
///
/// - A chosen name that is a symbolic link is saved through: the file the link points to (at the end of any
///   chain of links) is replaced, and the link stays. A link to nothing is refused.
/// - A file that is replaced keeps its permissions, and its owner and group where the user may set them.
///   A new file gets the permissions of any other new file (0666 less the umask).
/// - The temporary's name is short and does not grow with the chosen name, so every name the folder
///   accepts can be saved.
/// - commit() syncs the file before the rename and the folder after it: a save reported done survives a
///   crash or a power cut.
/// Failures are texts that say what could not be done with which file.
class ReplacingFile {
 public:
  /// Starts a save to `path`; on failure, why.
  static std::variant<ReplacingFile, std::string> open(const std::string& path);
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&&) = delete;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  /// Removes the temporary of a save that was not committed.
  ~ReplacingFile();

  /// Adds `text` to the end of the file. After a failure the save can only be abandoned.
  std::optional<std::string> append(std::string_view text);
  /// Puts the file under the chosen name. The temporary is gone afterwards whatever happened.
  std::optional<std::string> commit();

 private:
  ReplacingFile(std::string shown, std::string target, std::string temporary, int fd)
      : shown_(std::move(shown)), target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}
  void abandon();

  std::string shown_;      // the path as the user chose it, for messages
  std::string target_;     // the file replaced: the chosen path with its links resolved
  std::string temporary_;  // empty once committed or abandoned
  int fd_ = -1;
  bool failed_ = false;
};

/// Writes `contents` to `path` whole or not at all (a ReplacingFile written at once). On failure, why;
/// `path` is then as it was and no temporary is left behind.
std::optional<std::string> write_file_replacing(const std::string& path, std::string_view contents);

}  // namespace kestrin
