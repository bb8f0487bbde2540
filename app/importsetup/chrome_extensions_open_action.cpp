/*
 * Starts an installed browser with the address of its extensions page and words the outcome for
 * the user. The opener finds a program, launches it and reports an attempt; the message step turns
 * that attempt into text and, unless no browser was found, puts the address on the clipboard. The
 * two steps are separate so that the first can run on a worker thread while the clipboard is
 * written on the interface thread.
 */
#include "app/importsetup/chrome_extensions_open_action.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include "app/importsetup/browser_launching.h"
#include "app/importsetup/chrome_setup_paths.h"
#include "import/capture/chromium_browser_presence.h"

namespace ls {

DefaultChromeExtensionsOpener::DefaultChromeExtensionsOpener(Locate locate, Launch launch)
    : locate_(std::move(locate)), launch_(std::move(launch)) {
  if (!locate_) {
    locate_ = []() -> Located {
      const std::string own = ChromiumBrowserPresenceProbe().detect().name;
      // The detected browser goes first and the two fixed names follow. If the probe names Google
      // Chrome, it is tried before Chromium; if it names nothing, the empty entry is skipped and
      // Chromium leads.
      for (const std::string& name : {own, std::string("Chromium"), std::string("Google Chrome")}) {
        if (name.empty()) continue;
        if (std::string program = BrowserLaunching::locate(name); !program.empty()) return {program, name};
      }
      return {};
    };
  }
  if (!launch_) {
    launch_ = [](const std::string& program, const std::string& address) {
      return QProcess::startDetached(QString::fromStdString(program), {QString::fromStdString(address)});
    };
  }
}

ChromeExtensionsOpenAttempt DefaultChromeExtensionsOpener::openExtensionsPage() {
  using Outcome = ChromeExtensionsOpenAttempt::Outcome;
  const Located found = locate_();
  // An empty program ends the attempt before the launch function is called. Past this point the
  // browser's name is reported for a failed launch too, since the message needs it.
  if (found.program.empty()) return {Outcome::browserNotInstalled, {}};
  const bool started = launch_(found.program, std::string(ChromeSetupPaths::extensionsPageAddress));
  return {started ? Outcome::launched : Outcome::launchFailed, found.browserName};
}

void DefaultChromeSetupPasteboardWriter::write(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(QString::fromStdString(text));
}

namespace ChromeExtensionsOpenAction {

std::string message(const ChromeExtensionsOpenAttempt& attempt, ChromeSetupPasteboardWriting& pasteboard) {
  using Outcome = ChromeExtensionsOpenAttempt::Outcome;
  // Returns before the clipboard is written, so what the user had copied survives when there is no
  // browser to paste into.
  if (attempt.outcome == Outcome::browserNotInstalled) return "没有找到 Chromium 或 Google Chrome，请先安装后重试。";
  const std::string name = attempt.browserName.empty() ? std::string("浏览器") : attempt.browserName;
  const std::string address(ChromeSetupPaths::extensionsPageAddress);
  // A browser that already runs may take the address or not; the user is told where it is.
  pasteboard.write(address);
  if (attempt.outcome == Outcome::launched) {
    return "已启动 " + name + " 并让它打开扩展页。若没有出现扩展页，地址 " + address + " 已复制，粘贴到 " + name +
           " 的地址栏即可。";
  }
  return "无法启动 " + name + "。扩展页地址 " + address + " 已复制，请打开 " + name + " 后粘贴到地址栏。";
}

// Runs both steps on the calling thread, which must therefore be the interface thread and waits
// while the process starts.
std::string perform(ChromeExtensionsOpening& opener, ChromeSetupPasteboardWriting& pasteboard) {
  return message(opener.openExtensionsPage(), pasteboard);
}

}  // namespace ChromeExtensionsOpenAction
}  // namespace ls
