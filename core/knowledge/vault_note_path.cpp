/*
 * Settles where a note goes before the disk is changed. join builds the path from single names
 * without looking at the file system. write resolves links through liesInside, and only then
 * creates folders and writes the file. Refusals are thrown as filesystem_error with the offending
 * path.
 */
#include "core/knowledge/vault_note_path.h"

#include <system_error>

#include "core/fs/files.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

[[noreturn]] void refuse(const char* what, const stdfs::path& path) {
  throw stdfs::filesystem_error(what, path, std::make_error_code(std::errc::invalid_argument));
}

// The path with every existing link resolved and no trailing separator.
stdfs::path resolved(const stdfs::path& path) {
  std::error_code error;
  // The weak form accepts a path whose last parts do not exist yet, as with a new note.
  stdfs::path real = stdfs::weakly_canonical(path, error);
  if (error) throw stdfs::filesystem_error("cannot resolve the path", path, error);
  // "/vault/" would end in an empty element that no note path matches. "/" has no relative path
  // and stays.
  if (real.has_relative_path() && real.filename().empty()) real = real.parent_path();
  return real;
}

}  // namespace

bool VaultNotePath::isOneName(std::string_view part) {
  return !part.empty() && part.front() != '.' && part.find('/') == std::string_view::npos &&
         part.find('\0') == std::string_view::npos;
}

stdfs::path VaultNotePath::join(const std::string& root, const std::vector<std::string>& folders,
                                std::string_view fileName) {
  stdfs::path path(root);
  if (!path.is_absolute()) refuse("the export folder is not an absolute path", path);
  for (const std::string& folder : folders) {
    if (!isOneName(folder)) refuse("a vault folder name is not one name", path / folder);
    path /= folder;
  }
  if (!isOneName(fileName)) refuse("a vault file name is not one name", path / fileName);
  return path / fileName;
}

bool VaultNotePath::liesInside(const stdfs::path& root, const stdfs::path& path) {
  const stdfs::path realRoot = resolved(root);
  const stdfs::path realPath = resolved(path);
  // Whole elements are compared, not text: "/a/vault2/n.md" starts with the text "/a/vault" but
  // differs at the element "vault2".
  auto inPath = realPath.begin();
  for (const stdfs::path& part : realRoot) {
    if (inPath == realPath.end() || *inPath != part) return false;
    ++inPath;
  }
  // Something must be left over, so the root itself does not count as inside.
  return inPath != realPath.end();
}

std::string VaultNotePath::write(const std::string& root, const stdfs::path& path, std::string_view text) {
  if (!stdfs::path(root).is_absolute()) refuse("the export folder is not an absolute path", root);
  if (!liesInside(root, path)) refuse("the note would lie outside the vault", path);
  fs::createDirectories(path.parent_path());
  fs::writeFileAtomically(path, text);
  return path.string();
}

}  // namespace ls
