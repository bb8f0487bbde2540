#pragma once

// Where a note may go in the vault. Its names come from pages, the AI and the user: each part is
// judged after it was made safe, and the whole path, with every link on its way resolved, must lie
// inside the vault (itself resolved) before a folder is created or a byte written.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct VaultNotePath {
  // One entry of its folder: not empty, no "/" or NUL, and no leading dot (so neither "." nor
  // ".." nor a hidden name).
  static bool isOneName(std::string_view part);
  // <root>/<folders...>/<fileName>. Throws std::filesystem::filesystem_error for a root that is
  // not absolute and for any part that is not one name.
  static std::filesystem::path join(const std::string& root, const std::vector<std::string>& folders,
                                    std::string_view fileName);
  // Whether the path lies below the root, both resolved through every link that exists.
  static bool liesInside(const std::filesystem::path& root, const std::filesystem::path& path);
  // Checks liesInside, creates the missing folders and writes the file atomically; returns the
  // path. Throws std::filesystem::filesystem_error, writing nothing, for a path outside the vault.
  static std::string write(const std::string& root, const std::filesystem::path& path, std::string_view text);
};

}  // namespace ls
