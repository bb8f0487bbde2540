/*
 * Gives browser tests their own home, config, data and cache folders, and the means to run the
 * bundled installer and a headless Chromium inside them. Installer and browser get the same
 * environment, so what one writes the other can find. Browser loads the extension from
 * extensionCopy(), so that folder must be filled before a Browser is made. The free functions find
 * a usable binary, wait for a condition, and tell which process listens on a socket and which
 * executable it runs.
 */
#include "tests/e2e/bridge_environment.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "core/channel/distribution_channel.h"
#include "tests/support/test_paths.h"

namespace ls::test {
namespace {

namespace stdfs = std::filesystem;

stdfs::path hostExecutable() { return bundleContentsDir() / "Helpers" / "LarkspanChromeBridgeHost"; }

// Returns the first match in PATH order. Empty entries, which a shell would read as the current
// folder, are skipped.
std::optional<stdfs::path> onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::stringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    stdfs::path candidate = stdfs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace

// These are the folders that environment() names, made in advance so that the programs started
// find them in place.
BridgeEnvironment::BridgeEnvironment() {
  for (const auto& folder : {home(), configHome(), dataHome(), dir_ / "cache"}) stdfs::create_directories(folder);
}

std::vector<std::string> BridgeEnvironment::environment() const {
  return environmentWith({
      {"HOME", home().string()},
      {"XDG_CONFIG_HOME", configHome().string()},
      {"XDG_DATA_HOME", dataHome().string()},
      {"XDG_CACHE_HOME", (dir_ / "cache").string()},
      // Nothing of the test machine's own session: no display, bus or runtime folder.
      {"XDG_RUNTIME_DIR", ""},
      {"DISPLAY", ""},
      {"WAYLAND_DISPLAY", ""},
      {"DBUS_SESSION_BUS_ADDRESS", ""},
  });
}

stdfs::path BridgeEnvironment::bundledExtension() { return bundleContentsDir() / "Resources" / "ChromeExtension"; }

stdfs::path BridgeEnvironment::installer() { return bundledExtension() / "Chrome 桥接安装.command"; }

// The script is given to bash as an argument, so it needs no executable bit of its own.
FinishedProcess BridgeEnvironment::runInstaller(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{"/bin/bash", installer().string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runToEnd(argv, environment());
}

// The folder is relative to the config home. For chromium this gives the place below the
// --user-data-dir that Browser passes, so the two must change together.
stdfs::path BridgeEnvironment::manifestIn(const std::string& browserFolder) const {
  return configHome() / browserFolder / "NativeMessagingHosts" / "com.larkspan.chrome_bridge.json";
}

// The support folder depends on the channel derived from the bundled helper's path. socketPath()
// uses the same derivation, so both stay in one folder.
stdfs::path BridgeEnvironment::extensionCopy() const {
  return DistributionChannel::forBundledHelper(hostExecutable()).applicationSupportDirectory(dataHome()) /
         "ChromeExtension";
}

stdfs::path BridgeEnvironment::socketPath() const {
  return DistributionChannel::forBundledHelper(hostExecutable()).applicationSupportDirectory(dataHome()) /
         "chrome-bridge-v1.sock";
}

// A non-empty LS_CHROMIUM is the only candidate, with no fallback to an installed browser.
// Otherwise the first candidate that passes the version check wins. whyNot keeps the last failure
// and may be set even when a later candidate succeeds, so callers should go by binary.
ChromiumLookup findChromium() {
  std::vector<stdfs::path> candidates;
  if (const char* chosen = std::getenv("LS_CHROMIUM"); chosen && *chosen) {
    candidates.emplace_back(chosen);
  } else {
    // Debian's binary itself: its wrapper script adds flags and extensions of the system's own.
    candidates.emplace_back("/usr/lib/chromium/chromium");
    for (const char* name : {"chromium", "chromium-browser"})
      if (auto found = onPath(name)) candidates.push_back(*found);
  }
  ChromiumLookup lookup;
  for (const auto& candidate : candidates) {
    // Skipped without a reason, so that whyNot stays empty and the general message below is used
    // if nothing else failed.
    if (::access(candidate.c_str(), X_OK) != 0) continue;
    // A candidate that cannot be run is noted like a failed one, and the loop goes on to the next.
    try {
      FinishedProcess version = runToEnd({candidate.string(), "--version"}, environmentWith({}), std::chrono::seconds(20));
      if (version.exitStatus == 0 && version.output.find("Chromium") != std::string::npos) {
        lookup.binary = candidate;
        return lookup;
      }
      lookup.whyNot = candidate.string() + " --version failed: " + version.output + version.errors;
    } catch (const std::exception& e) {
      lookup.whyNot = candidate.string() + ": " + e.what();
    }
  }
  if (lookup.whyNot.empty()) {
    lookup.whyNot = std::getenv("LS_CHROMIUM") ? "LS_CHROMIUM names no executable file"
                                              : "no chromium installed (scripts/bootstrap installs Debian's chromium)";
  }
  return lookup;
}

// Nothing here waits for the browser to be ready or for a page to load. Output and logging go to
// chromium.log under the environment's root.
Browser::Browser(const BridgeEnvironment& environment, const stdfs::path& chromium, const std::vector<std::string>& urls)
    : log_(environment.root() / "chromium.log") {
  std::string extension = environment.extensionCopy().string();
  std::vector<std::string> argv{
      chromium.string(),
      "--headless=new",
      // The tests run as root, where the browser's sandbox cannot start.
      "--no-sandbox",
      "--disable-gpu",
      "--disable-dev-shm-usage",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
      "--no-proxy-server",
      "--enable-logging=stderr",
      // The folder the installer wrote the host's manifest under, as the profile: the browser
      // finds it in <profile>/NativeMessagingHosts.
      "--user-data-dir=" + (environment.configHome() / "chromium").string(),
      "--load-extension=" + extension,
      "--disable-extensions-except=" + extension,
  };
  argv.insert(argv.end(), urls.begin(), urls.end());
  process_ = std::make_unique<BackgroundProcess>(argv, environment.environment(), log_);
}

// The condition is tested before the clock, so it runs at least once even with a deadline of 0.
// With 250 ms and a quick condition it is tested at about 0, 100, 200 and 300 ms, so the wait can
// overrun slightly.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Makes a real connection, which the listener will see open and close. For such a socket the
// kernel reports the process that called listen. The result is empty if any step fails, for
// instance when nobody listens yet.
std::optional<pid_t> socketPeer(const stdfs::path& socketPath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and its last byte is never written, so the path stays terminated.
  // Linux leaves 107 bytes for it, so the environment's root must not be too deep.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  std::optional<pid_t> peer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) peer = credentials.pid;
  }
  ::close(fd);
  return peer;
}

bool runsExecutable(pid_t pid, const stdfs::path& executable) {
  std::error_code error;
  stdfs::path running = stdfs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  // Compares the files themselves and not their paths, so links to the same executable match. A
  // process that has ended gives an error at the symlink and therefore false.
  return !error && stdfs::equivalent(running, executable, error) && !error;
}

}  // namespace ls::test
