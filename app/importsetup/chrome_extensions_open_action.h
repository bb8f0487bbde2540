#pragma once

// Opening the browser's extensions page for the developer-mode fallback. There is no scripting of
// the browser here: the browser is started with the page's address, and when that cannot be done
// the address is put on the clipboard for the user to paste.

#include <functional>
#include <string>

namespace ls {

enum class ChromeExtensionsOpenAttempt { opened, chromeNotInstalled, scriptFailed };

class ChromeExtensionsOpening {
 public:
  virtual ~ChromeExtensionsOpening() = default;
  // May block briefly (starting a process).
  virtual ChromeExtensionsOpenAttempt openExtensionsPage() = 0;
};

class DefaultChromeExtensionsOpener final : public ChromeExtensionsOpening {
 public:
  // The browser program, or empty when none is installed; then the launch of that program with
  // the page's address, true when it started.
  using Locate = std::function<std::string()>;
  using Launch = std::function<bool(const std::string& program, const std::string& address)>;

  // Defaults: google-chrome, google-chrome-stable, chromium or chromium-browser on PATH; a
  // detached process.
  explicit DefaultChromeExtensionsOpener(Locate locate = {}, Launch launch = {});

  ChromeExtensionsOpenAttempt openExtensionsPage() override;

 private:
  Locate locate_;
  Launch launch_;
};

class ChromeSetupPasteboardWriting {
 public:
  virtual ~ChromeSetupPasteboardWriting() = default;
  // Replaces whatever the clipboard held. Interface thread.
  virtual void write(const std::string& text) = 0;
};

class DefaultChromeSetupPasteboardWriter final : public ChromeSetupPasteboardWriting {
 public:
  void write(const std::string& text) override;
};

namespace ChromeExtensionsOpenAction {

// The text to show for an attempt; a failed launch leaves the page's address on the clipboard.
std::string message(ChromeExtensionsOpenAttempt attempt, ChromeSetupPasteboardWriting& pasteboard);
std::string perform(ChromeExtensionsOpening& opener, ChromeSetupPasteboardWriting& pasteboard);

}  // namespace ChromeExtensionsOpenAction
}  // namespace ls
