/*
 * Hands out the clipboard's plain text on request and counts its change signals, so that comparing
 * two counts tells whether a signal came in between.
 */
#include "app/services/qt_wechat_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ls {

QtWeChatClipboard::QtWeChatClipboard(QObject* parent) : QtWeChatClipboard(QGuiApplication::clipboard(), parent) {}

QtWeChatClipboard::QtWeChatClipboard(QClipboard* clipboard, QObject* parent) : QObject(parent), clipboard_(clipboard) {
  connect(clipboard_, &QClipboard::dataChanged, this, [this] { ++changeCount_; });
}

std::optional<std::string> QtWeChatClipboard::plainText() const {
  const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
  // A clipboard without text, such as one holding only an image, gives nullopt.
  if (!data || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

}  // namespace ls
