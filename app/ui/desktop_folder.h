#pragma once

// Opens a folder in the desktop's file manager and learns whether that worked: xdg-open answers
// only through its exit status (3 when the system has no handler), so the open is its own process
// rather than QDesktopServices, which reports a launch as success.

#include <functional>

#include <QObject>
#include <QString>

namespace ls {

// `opened` is called once on `context`'s thread, true when the desktop took the folder; not at all
// when `context` is gone by then.
void openFolderOnDesktop(const QString& folder, QObject* context, std::function<void(bool opened)> opened);

}  // namespace ls
