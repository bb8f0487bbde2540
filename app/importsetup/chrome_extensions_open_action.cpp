#include "app/importsetup/chrome_extensions_open_action.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include "app/importsetup/browser_launching.h"
#include "app/importsetup/chrome_setup_paths.h"

namespace ls {

DefaultChromeExtensionsOpener::DefaultChromeExtensionsOpener(Locate locate, Launch launch)
    : locate_(std::move(locate)), launch_(std::move(launch)) {
  if (!locate_) {
    locate_ = [] {
      std::string found = BrowserLaunching::locate("Google Chrome");
      return found.empty() ? BrowserLaunching::locate("Chromium") : found;
    };
  }
  if (!launch_) {
    launch_ = [](const std::string& program, const std::string& address) {
      return QProcess::startDetached(QString::fromStdString(program), {QString::fromStdString(address)});
    };
  }
}

ChromeExtensionsOpenAttempt DefaultChromeExtensionsOpener::openExtensionsPage() {
  const std::string program = locate_();
  if (program.empty()) return ChromeExtensionsOpenAttempt::chromeNotInstalled;
  return launch_(program, std::string(ChromeSetupPaths::extensionsPageAddress)) ? ChromeExtensionsOpenAttempt::opened
                                                                                : ChromeExtensionsOpenAttempt::scriptFailed;
}

void DefaultChromeSetupPasteboardWriter::write(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(QString::fromStdString(text));
}

namespace ChromeExtensionsOpenAction {

std::string message(ChromeExtensionsOpenAttempt attempt, ChromeSetupPasteboardWriting& pasteboard) {
  switch (attempt) {
    case ChromeExtensionsOpenAttempt::opened:
      return "已打开 Chrome 扩展页。";
    case ChromeExtensionsOpenAttempt::chromeNotInstalled:
      return "没有找到 Google Chrome，请先安装后重试。";
    case ChromeExtensionsOpenAttempt::scriptFailed:
      break;
  }
  pasteboard.write(std::string(ChromeSetupPaths::extensionsPageAddress));
  return "无法直接打开 Chrome 扩展页。地址已复制，请粘贴到 Chrome 地址栏。";
}

std::string perform(ChromeExtensionsOpening& opener, ChromeSetupPasteboardWriting& pasteboard) {
  return message(opener.openExtensionsPage(), pasteboard);
}

}  // namespace ChromeExtensionsOpenAction
}  // namespace ls
