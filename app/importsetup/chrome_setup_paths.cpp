/*
 * Computes the places the browser bridge uses and tests whether it is registered. Paths start from
 * three roots: the running bundle for the host and its installer, the user's configuration folder
 * for the browsers' manifests, and the distribution channel for the extension folder. The
 * registration test ties the first two together, since a manifest counts only if it names this
 * bundle's host. Separately, the store address from the bundle's Info.plist is accepted only after
 * each of its parts has been checked.
 */
#include "app/importsetup/chrome_setup_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "app/ui/main_bundle_info.h"
#include "core/channel/distribution_channel.h"
#include "core/fs/files.h"
#include "core/json/json.h"

namespace ls {

namespace stdfs = std::filesystem;

namespace ChromeWebStoreConfiguration {
namespace {

// Exactly 32 characters, each from a to p; digits, capitals and the letters q to z are refused.
bool isItemId(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    if (c < 'a' || c > 'p') return false;
  }
  return true;
}

// Empty pieces are dropped, so leading, doubled and trailing slashes do not count: "/detail//abc/"
// gives "detail" and "abc". A path of slashes alone gives an empty list.
std::vector<std::string> nonSlashComponents(const std::string& path) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::optional<std::string> text(const PlistDictionary* info, std::string_view key) {
  if (!info) return std::nullopt;
  auto found = info->find(std::string(key));
  if (found == info->end() || !found->second.string()) return std::nullopt;
  return *found->second.string();
}

}  // namespace

std::optional<Url> currentURL() {
  auto info = mainBundleInfoDictionary();
  // The dictionary stays in the local variable for the whole call, as only a pointer to it is
  // passed on.
  return listingURL(info ? &*info : nullptr);
}

std::optional<Url> listingURL(const PlistDictionary* info) {
  return listingURL(text(info, itemIdInfoKey), text(info, urlInfoKey));
}

std::optional<Url> listingURL(const std::optional<std::string>& itemID, const std::optional<std::string>& urlString) {
  if (!itemID || !isItemId(*itemID) || !urlString) return std::nullopt;
  auto url = Url::parse(*urlString);
  if (!url || url->scheme() != "https" || url->host() != storeHost) return std::nullopt;
  const auto& parts = url->components();
  // A listing needs none of these parts, so an address that carries a port, credentials, a query
  // or a fragment is refused, not trimmed.
  if (url->port() || parts.user() || parts.password() || url->query() || url->fragment()) return std::nullopt;
  auto components = nonSlashComponents(url->decodedPath());
  // Two shapes pass: detail/<id> and detail/<something>/<id>. The middle part is not compared with
  // anything; the first must be "detail" and the last the configured id.
  if (components.size() < 2 || components.size() > 3) return std::nullopt;
  if (components.front() != "detail" || components.back() != *itemID) return std::nullopt;
  return url;
}

}  // namespace ChromeWebStoreConfiguration

namespace ChromeSetupPaths {
namespace {

stdfs::path configHome() {
  // An unset, empty or relative XDG_CONFIG_HOME is ignored in favour of .config under HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return stdfs::path(home ? home : "") / ".config";
}

// The bundle the app runs from: its installer registers this bundle's host, wherever it lies.
stdfs::path bundleFolder() { return mainBundleDirectory(); }

// A path as one shell word: in double quotes as usual, in single quotes when it holds a character
// that double quotes would let the shell expand.
std::string shellWord(const std::string& path) {
  // /opt/My App becomes "/opt/My App", while /opt/a$b goes into single quotes so that $b stays
  // literal. An apostrophe alone is harmless in double quotes and does not force the other form.
  if (path.find_first_of("\"$`\\!") == std::string::npos) return "\"" + path + "\"";
  std::string quoted = "'";
  // Single quotes have no escape inside them, so an apostrophe closes the word, adds an escaped
  // one and opens it again.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<stdfs::path> bridgeManifestURLs() {
  const std::string file = std::string(hostName) + ".json";
  std::vector<stdfs::path> paths;
  // Google Chrome must stay first, because bridgeManifestURL takes the front entry as its
  // manifest.
  for (const char* browser : {"google-chrome", "chromium"}) {
    paths.push_back(configHome() / browser / "NativeMessagingHosts" / file);
  }
  return paths;
}

stdfs::path bridgeManifestURL() { return bridgeManifestURLs().front(); }

stdfs::path extensionDirectoryURL() { return DistributionChannel::current().chromeExtensionDirectory(); }

stdfs::path extensionManifestURL() { return extensionDirectoryURL() / "manifest.json"; }

stdfs::path bundledBridgeInstallerURL() {
  return bundleFolder() / "Contents" / "Resources" / "ChromeExtension" / std::string(installerFileName);
}

std::string canonicalBridgeHostPath() {
  return (bundleFolder() / "Contents" / "Helpers" / "LarkspanChromeBridgeHost").string();
}

// Handing the script to bash means it needs no executable bit. The installer's file name contains
// a space, so the path has to be quoted.
std::string repairInstallCommand() { return "bash " + shellWord(bundledBridgeInstallerURL().string()) + " install"; }

bool isBridgeInstalled(const stdfs::path& manifestURL, std::string_view expectedHostPath) {
  std::error_code error;
  if (!stdfs::is_regular_file(manifestURL, error)) return false;
  std::optional<std::string> bytes;
  // A file can vanish or be unreadable after the test above; an exception from the read becomes
  // "not installed" here instead of reaching the caller.
  try {
    bytes = fs::readFile(manifestURL);
  } catch (...) {
    return false;
  }
  if (!bytes) return false;
  auto parsed = parseJson(*bytes);
  if (!parsed || !parsed->is_object()) return false;
  const Json& manifest = *parsed;
  auto path = manifest.find("path");
  if (path == manifest.end() || !path->is_string()) return false;
  const auto& host = path->get_ref<const std::string&>();
  // Compared as text, not resolved: a manifest that names the host of a bundle in another folder
  // counts as not registered, even if that host exists and runs.
  if (host.empty() || host != expectedHostPath) return false;
  // Both tests are needed, as access with X_OK also succeeds for a directory that may be searched.
  return stdfs::is_regular_file(host, error) && ::access(host.c_str(), X_OK) == 0;
}

bool isBridgeInstalledForAnyBrowser() {
  const std::string host = canonicalBridgeHostPath();
  for (const auto& manifest : bridgeManifestURLs()) {
    // One registered browser is enough; the answer does not say which one it was.
    if (isBridgeInstalled(manifest, host)) return true;
  }
  return false;
}

}  // namespace ChromeSetupPaths
}  // namespace ls
