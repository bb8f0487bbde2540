#pragma once

// The system clipboard as the WeChat link import reads it. The desktop gives no change count, so
// this keeps its own: it goes up on each change signal of the clipboard, from 0 when built.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <QObject>

#include "import/wechat/wechat_article_clipboard_import.h"

class QClipboard;

namespace ls {

// A plain QObject (no signals of its own), so that it dies with its parent.
class QtWeChatClipboard final : public QObject, public WeChatClipboard {
 public:
  // The application's clipboard; needs the GUI application object. Main thread only.
  explicit QtWeChatClipboard(QObject* parent = nullptr);
  QtWeChatClipboard(QClipboard* clipboard, QObject* parent);

  std::optional<std::string> plainText() const override;
  std::int64_t changeCount() const override { return changeCount_.load(); }

 private:
  QClipboard* clipboard_;
  std::atomic<std::int64_t> changeCount_{0};
};

}  // namespace ls
