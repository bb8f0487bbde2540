/*
 * Answers the workspace's questions from the file system, the environment and the user database
 * alone. The application lookups give constant empty answers, and the automation check gives a
 * reason on both of its paths, so a caller never sees automation as available here. No state is
 * kept between calls, so they may come in any order.
 */
#include "import/capture/system_application_workspace.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/channel/property_list.h"
#include "core/fs/files.h"
#include "import/capture/osascript.h"

namespace ls {

namespace stdfs = std::filesystem;

std::shared_ptr<ApplicationWorkspace> systemApplicationWorkspace() {
  return std::make_shared<SystemApplicationWorkspace>();
}

std::vector<RunningApplication> SystemApplicationWorkspace::runningApplications() { return {}; }

std::optional<RunningApplication> SystemApplicationWorkspace::frontmostApplication() { return std::nullopt; }

std::optional<stdfs::path> SystemApplicationWorkspace::urlForApplication(std::string_view) { return std::nullopt; }

// The error_code overload keeps a failed lookup, such as a denied folder, from throwing; it counts
// as absent.
bool SystemApplicationWorkspace::fileExists(const stdfs::path& path) {
  std::error_code error;
  return stdfs::exists(path, error);
}

// Nothing means the path is no directory; a directory without a usable Info.plist still gives a
// bundle, with its identifier unset.
std::optional<OpenedBundle> SystemApplicationWorkspace::openBundle(const stdfs::path& path) {
  std::error_code error;
  if (!stdfs::is_directory(path, error)) return std::nullopt;
  OpenedBundle bundle;
  try {
    if (auto bytes = fs::readFile(path / "Contents" / "Info.plist")) {
      if (auto list = PropertyList::parse(*bytes); list && list->dictionary()) {
        const auto& info = *list->dictionary();
        if (auto found = info.find("CFBundleIdentifier"); found != info.end() && found->second.string())
          bundle.bundleIdentifier = *found->second.string();
      }
    }
  } catch (const stdfs::filesystem_error&) {
    // An unreadable Info.plist leaves a bundle without identifier.
  }
  return bundle;
}

// An empty HOME counts as unset and falls through to the password entry.
stdfs::path SystemApplicationWorkspace::homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  // The path returned above copies pw_dir, which points into the local buffer; an empty path means
  // neither source had a home.
  return {};
}

std::optional<std::string> SystemApplicationWorkspace::automationUnavailableReason() {
  if (!Osascript::find()) return std::string("这台电脑上没有 osascript，不能用 AppleScript 访问浏览器");
  return std::string("这台电脑不能列出正在运行的应用，无法确认浏览器可被 AppleScript 访问");
}

}  // namespace ls
