// Writing a file the user chose in a save dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

/// Writes `contents` to `path` whole or not at all: into a new temporary file in the same folder, flushed
/// to disk, then renamed over `path`. On failure, why; the temporary is removed and `path` is as it was,
/// so a failed write never leaves a partial file under the chosen name.
std::optional<std::string> write_file_replacing(const std::string& path, std::string_view contents);

}  // namespace kestrin
