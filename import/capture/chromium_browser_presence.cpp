/*
 * Finds the user's browser in three passes over the same table, from the strongest evidence to the
 * weakest: a live profile lock, a native messaging registration, a command on the search path. The
 * first hit ends the search, and only the first pass can report a running browser. Each pass
 * covers all browsers before the next begins, so a running Google Chrome wins over a Chromium that
 * is merely installed.
 */
#include "import/capture/chromium_browser_presence.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/fs/files.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kChromium = "Chromium";
constexpr std::string_view kChrome = "Google Chrome";

struct Known {
  std::string_view name;
  std::string_view configFolder;
  std::string_view commands[2];
};

// The order matters: within one pass Chromium is tried first and wins when both browsers match.
constexpr Known kKnown[] = {
    {kChromium, "chromium", {"chromium", "chromium-browser"}},
    {kChrome, "google-chrome", {"google-chrome", "google-chrome-stable"}},
};

// Where each browser keeps its default profile: the configuration folder, and for Chromium also
// the folders of its snap and flatpak packages.
std::vector<stdfs::path> profileFolders(const Known& known, const stdfs::path& config, const stdfs::path& home) {
  std::vector<stdfs::path> folders;
  // An empty configuration path is left out, since joining it would give a relative folder looked
  // up in the current directory.
  if (!config.empty()) folders.push_back(config / known.configFolder);
  if (!home.empty() && known.name == kChromium) {
    folders.push_back(home / "snap" / "chromium" / "common" / "chromium");
    folders.push_back(home / ".var" / "app" / "org.chromium.Chromium" / "config" / "chromium");
  }
  return folders;
}

std::string hostName() {
  // One byte is held back from gethostname, so the buffer still ends in a zero when a long name is
  // cut.
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

bool isExecutableOnPath(std::string_view command, std::string_view searchPath) {
  while (!searchPath.empty()) {
    const auto colon = searchPath.find(':');
    const std::string_view folder = searchPath.substr(0, colon);
    searchPath = colon == std::string_view::npos ? std::string_view() : searchPath.substr(colon + 1);
    // An empty entry, as in "/usr/bin::/bin", is skipped instead of standing for the current
    // directory.
    if (folder.empty()) continue;
    const stdfs::path candidate = stdfs::path(folder) / command;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

stdfs::path orEnvironment(const stdfs::path& given, const char* variable) {
  if (!given.empty()) return given;
  const char* value = std::getenv(variable);
  return value ? stdfs::path(value) : stdfs::path();
}

}  // namespace

namespace ChromiumBrowserPresenceRules {

bool isLiveLock(std::string_view target, std::string_view host) {
  // The last dash is the separator, because host names may contain dashes themselves:
  // "my-laptop-4321" splits into "my-laptop" and 4321.
  const auto dash = target.rfind('-');
  if (dash == std::string_view::npos || target.substr(0, dash) != host) return false;
  const std::string_view digits = target.substr(dash + 1);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // The digits must be used up entirely, so "4321x" is refused. Zero and negative numbers must not
  // reach kill, where they address process groups instead of one process.
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return false;
  // A process of another user still counts: it answers EPERM.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace ChromiumBrowserPresenceRules

ChromiumBrowserPresence ChromiumBrowserPresenceProbe::detect() const {
  const stdfs::path home = orEnvironment(this->home, "HOME");
  const stdfs::path config = configHome.empty() ? fs::configHome().value_or(stdfs::path()) : configHome;
  const std::string host = hostName();
  std::error_code error;
  for (const Known& known : kKnown) {
    for (const stdfs::path& folder : profileFolders(known, config, home)) {
      // The lock is a symbolic link whose target is text, not a real file, so the link itself is
      // read and never followed. A missing lock only sets error, and the next folder is tried.
      const stdfs::path target = stdfs::read_symlink(folder / "SingletonLock", error);
      if (!error && ChromiumBrowserPresenceRules::isLiveLock(target.string(), host))
        return {std::string(known.name), true};
    }
  }
  for (const Known& known : kKnown) {
    // With the error argument, an unreadable folder counts as not registered instead of throwing.
    if (!config.empty() &&
        stdfs::exists(config / known.configFolder / "NativeMessagingHosts" / "com.larkspan.chrome_bridge.json", error))
      return {std::string(known.name), false};
  }
  std::string path = searchPath;
  if (path.empty()) {
    if (const char* fromEnvironment = std::getenv("PATH")) path = fromEnvironment;
  }
  for (const Known& known : kKnown) {
    for (std::string_view command : known.commands)
      if (isExecutableOnPath(command, path)) return {std::string(known.name), false};
  }
  return {};
}

}  // namespace ls
