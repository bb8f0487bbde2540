#pragma once

// What the system can tell about applications: the running ones, the one in front, where an
// application is registered by bundle identifier, and what a bundle on disk says about itself.
// Browser availability asks these questions through this interface, so tests can fake the system.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct RunningApplication {
  std::optional<std::string> localizedName;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::filesystem::path> bundleURL;
};

// A folder opened as an application bundle.
struct OpenedBundle {
  std::optional<std::string> bundleIdentifier;
};

class ApplicationWorkspace {
 public:
  virtual ~ApplicationWorkspace() = default;

  // In the system's order.
  virtual std::vector<RunningApplication> runningApplications() = 0;
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  // The application the system has registered for the bundle identifier.
  virtual std::optional<std::filesystem::path> urlForApplication(std::string_view bundleIdentifier) = 0;
  virtual bool fileExists(const std::filesystem::path& path) = 0;
  // Nothing when the path does not open as a bundle.
  virtual std::optional<OpenedBundle> openBundle(const std::filesystem::path& path) = 0;
  virtual std::filesystem::path homeDirectory() = 0;
  // Why no browser can be automated on this system at all; nothing where scripts can reach them.
  virtual std::optional<std::string> automationUnavailableReason() = 0;
};

// The workspace of this system.
std::shared_ptr<ApplicationWorkspace> systemApplicationWorkspace();

}  // namespace ls
