#pragma once

// The Chromium-family browsers the app knows, and how a name someone asked for is matched against
// them and against a running application.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct BrowserCaptureTarget {
  // In this order; the order decides which written form wins when names are matched.
  static const std::vector<std::string>& supportedBrowserAppNames();

  // The first candidate whose normalised form equals the name's, written as the candidate is;
  // nothing for an absent name or one that is blank.
  static std::optional<std::string> supportedAppName(std::optional<std::string_view> name,
                                                     const std::vector<std::string>& candidates);
  // Whether one running application (its localised name, bundle identifier and bundle file name
  // without extension) is the browser asked for.
  static bool runningApplicationMatches(std::string_view supportedBrowserAppName,
                                        std::optional<std::string_view> localizedName,
                                        std::optional<std::string_view> runningBundleIdentifier,
                                        std::optional<std::string_view> bundleExecutableName);
  // "/Applications/<bundle>", then "<home>/Applications/<bundle>": the canonical name with ".app"
  // appended unless it already ends with it. The first form uses the user's home folder.
  static std::vector<std::filesystem::path> installedApplicationBundleURLs(std::string_view name);
  static std::vector<std::filesystem::path> installedApplicationBundleURLs(std::string_view name,
                                                                           const std::filesystem::path& home);

  // The known browser name the name stands for, else the name as passed.
  static std::string canonicalName(std::string_view name);
  // The bundle identifier Launch Services can locate the browser by; only Google Chrome has one.
  static std::optional<std::string> bundleIdentifier(std::string_view appName);
  // Trimmed of white space and line breaks, in lower case; an absent name is the empty text.
  static std::string normalize(std::optional<std::string_view> name);
};

}  // namespace ls
