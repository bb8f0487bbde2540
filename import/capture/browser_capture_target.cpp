/*
 * Matches browser names by comparing normalised forms, then answers with the spelling from the
 * list searched. Canonical names, bundle identifiers, the check of a running application and the
 * bundle paths all build on that comparison. The tables are function-local statics, built on first
 * use and never changed.
 */
#include "import/capture/browser_capture_target.h"

#include <map>

#include "core/text/text.h"
#include "import/capture/system_application_workspace.h"

namespace ls {

const std::vector<std::string>& BrowserCaptureTarget::supportedBrowserAppNames() {
  static const std::vector<std::string> names = {
      "Google Chrome", "Google Chrome Canary", "Chromium",           "Arc",          "Brave Browser",
      "Microsoft Edge", "Microsoft Edge Beta", "Microsoft Edge Dev", "Microsoft Edge Canary",
      "Vivaldi",        "Opera",               "Opera GX",           "Atlas",
  };
  return names;
}

std::string BrowserCaptureTarget::normalize(std::optional<std::string_view> name) {
  return text::toLower(text::trimWhitespace(name.value_or(std::string_view())));
}

std::optional<std::string> BrowserCaptureTarget::supportedAppName(std::optional<std::string_view> name,
                                                                  const std::vector<std::string>& candidates) {
  const std::string wanted = normalize(name);
  // Without this check a blank name would match a blank candidate. Matching covers the whole name:
  // " google chrome " finds "Google Chrome", but "chrome" finds nothing.
  if (wanted.empty()) return std::nullopt;
  for (const std::string& candidate : candidates)
    if (normalize(candidate) == wanted) return candidate;
  return std::nullopt;
}

std::string BrowserCaptureTarget::canonicalName(std::string_view name) {
  return supportedAppName(name, supportedBrowserAppNames()).value_or(std::string(name));
}

std::optional<std::string> BrowserCaptureTarget::bundleIdentifier(std::string_view appName) {
  // The key goes through normalize() because the lookup does too; an entry stored in its display
  // spelling would never be found.
  static const std::map<std::string, std::string> identifiers = {{normalize("Google Chrome"), "com.google.Chrome"}};
  const auto found = identifiers.find(normalize(appName));
  if (found == identifiers.end()) return std::nullopt;
  return found->second;
}

bool BrowserCaptureTarget::runningApplicationMatches(std::string_view supportedBrowserAppName,
                                                     std::optional<std::string_view> localizedName,
                                                     std::optional<std::string_view> runningBundleIdentifier,
                                                     std::optional<std::string_view> bundleExecutableName) {
  const std::string canonical = canonicalName(supportedBrowserAppName);
  // An equal identifier settles the match whatever the application is called. A different or
  // absent one does not rule it out; the names are tried next.
  if (const auto identifier = bundleIdentifier(canonical);
      identifier && runningBundleIdentifier && *runningBundleIdentifier == *identifier)
    return true;
  if (supportedAppName(localizedName, supportedBrowserAppNames()) == canonical) return true;
  if (supportedAppName(bundleExecutableName, supportedBrowserAppNames()) == canonical) return true;
  // Reached by browsers outside the known list, for which supportedAppName() gives nothing. Their
  // canonical name is the text as passed, so it is compared directly, ignoring case and outer
  // white space.
  const std::string wanted = normalize(canonical);
  if (normalize(localizedName) == wanted) return true;
  return normalize(bundleExecutableName) == wanted;
}

std::vector<std::filesystem::path> BrowserCaptureTarget::installedApplicationBundleURLs(std::string_view name) {
  return installedApplicationBundleURLs(name, SystemApplicationWorkspace().homeDirectory());
}

std::vector<std::filesystem::path> BrowserCaptureTarget::installedApplicationBundleURLs(
    std::string_view name, const std::filesystem::path& home) {
  // Known names take their listed spelling first, so "arc" gives "/Applications/Arc.app"; an
  // unknown name keeps its own spelling.
  std::string bundleName = canonicalName(name);
  if (!bundleName.ends_with(".app")) bundleName += ".app";
  // Joined as text: a name that starts with "/" must not replace the folder.
  return {std::filesystem::path("/Applications/" + bundleName),
          std::filesystem::path((home / "Applications").string() + "/" + bundleName)};
}

}  // namespace ls
