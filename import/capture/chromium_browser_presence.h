#pragma once

// Which Chromium-family browser this user has, for the words of a failed import: the one whose
// profile is open (its "SingletonLock" names a live process of this machine), else the one the
// bridge was registered for, else the one installed. Named as the interface names it,
// "Chromium" or "Google Chrome". Reads the home and configuration folders and PATH; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

struct ChromiumBrowserPresence {
  // "Chromium" or "Google Chrome"; empty when none was found anywhere.
  std::string name;
  // Its profile is open: the browser runs.
  bool running = false;

  bool operator==(const ChromiumBrowserPresence&) const = default;
};

namespace ChromiumBrowserPresenceRules {

// Whether a profile lock's target ("<host>-<pid>") names a process that lives on this host.
bool isLiveLock(std::string_view target, std::string_view hostName);

}  // namespace ChromiumBrowserPresenceRules

struct ChromiumBrowserPresenceProbe {
  // Empty: the process's HOME, XDG configuration folder and PATH.
  std::filesystem::path home;
  std::filesystem::path configHome;
  std::string searchPath;

  ChromiumBrowserPresence detect() const;
};

}  // namespace ls
