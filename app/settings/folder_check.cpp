/*
 * Tests whether a folder can be used, giving the reason as text when it cannot, and picks the
 * folder in which a dialog opens.
 */
#include "app/settings/folder_check.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace ls::FolderCheck {

std::optional<std::string> problem(std::string_view path, Access access) {
  const std::string text(path);
  const std::filesystem::path folder(text);
  // Relative paths are refused, and so is "~/Notes", since nothing here expands the tilde.
  if (text.empty() || !folder.is_absolute()) return "请选择一个完整路径的目录：" + text;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return "目录不存在：" + text;
  // Search permission (X_OK) is asked for in both cases: without it the entries inside a directory
  // cannot be reached.
  const int mode = access == Access::write ? (W_OK | X_OK) : (R_OK | X_OK);
  if (::access(text.c_str(), mode) != 0)
    return (access == Access::write ? "目录不可写入：" : "目录不可读取：") + text;
  return std::nullopt;
}

QUrl dialogStart(const QString& folder) {
  return QUrl::fromLocalFile(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath());
}

}  // namespace ls::FolderCheck
