/*
 * Renames a damaged file to the first free name beside it and returns that name, or nothing when
 * no rename was made.
 */
#include "core/fs/move_aside.h"

#include <string>
#include <system_error>

namespace ls::fs {

std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file) {
  std::error_code error;
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::filesystem::path target = file;
    target += attempt == 1 ? ".damaged" : "." + std::to_string(attempt) + ".damaged";
    // symlink_status does not follow links, so a dangling link at the name counts as taken and is
    // not replaced.
    const auto type = std::filesystem::symlink_status(target, error).type();
    if (type != std::filesystem::file_type::not_found) {
      if (type == std::filesystem::file_type::none) return std::nullopt;  // cannot tell
      continue;
    }
    std::filesystem::rename(file, target, error);
    if (error) return std::nullopt;
    return target;
  }
  return std::nullopt;
}

}  // namespace ls::fs
