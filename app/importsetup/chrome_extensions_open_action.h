#pragma once

// Opening the browser's extensions page for the developer-mode fallback. There is no scripting of
// the browser here: the browser is started with the page's address, and when that cannot be done
// the address is put on the clipboard for the user to paste.

#include <functional>
#include <string>

namespace ls {

// What one try did: the browser was started with the page's address (whether the page shows is
// the browser's business), no browser is installed, or it could not be started.
struct ChromeExtensionsOpenAttempt {
  enum class Outcome { launched, browserNotInstalled, launchFailed };
  Outcome outcome = Outcome::browserNotInstalled;
  // The browser started or tried, "Chromium" or "Google Chrome"; empty when none was found.
  std::string browserName;
  bool operator==(const ChromeExtensionsOpenAttempt&) const = default;
};

class ChromeExtensionsOpening {
 public:
  virtual ~ChromeExtensionsOpening() = default;
  // May block briefly (starting a process).
  virtual ChromeExtensionsOpenAttempt openExtensionsPage() = 0;
};

class DefaultChromeExtensionsOpener final : public ChromeExtensionsOpening {
 public:
  // The browser to start: its program (empty when none is installed) and its name; then the
  // launch of that program with the page's address, true when it started.
  struct Located {
    std::string program;
    std::string browserName;
  };
  using Locate = std::function<Located()>;
  using Launch = std::function<bool(const std::string& program, const std::string& address)>;

  // Defaults: the browser the user has (ChromiumBrowserPresenceProbe), else Chromium or Google
  // Chrome, whichever is on PATH; a detached process.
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

// The text to show for an attempt, saying what happened; a started or failed launch leaves the
// page's address on the clipboard, for when no page shows.
std::string message(const ChromeExtensionsOpenAttempt& attempt, ChromeSetupPasteboardWriting& pasteboard);
std::string perform(ChromeExtensionsOpening& opener, ChromeSetupPasteboardWriting& pasteboard);

}  // namespace ChromeExtensionsOpenAction
}  // namespace ls
