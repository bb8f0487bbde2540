#pragma once

// The check a folder chosen in the settings passes before it is stored: an absolute path to an
// existing folder that this user may write into (or, for a folder the app only reads, read).

#include <QString>
#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace ls::FolderCheck {

enum class Access { write, read };

// Why the folder cannot be used, as a Chinese text naming the whole path; nothing when it can.
std::optional<std::string> problem(std::string_view path, Access access);

// Where a folder or file dialog opens: the folder given while it exists, else the user's home
// (a dialog given no folder opened in whatever folder the app was started from).
QUrl dialogStart(const QString& folder);

}  // namespace ls::FolderCheck
