#pragma once

// The workspace on this platform. There is no registry of running applications that AppleScript
// could reach, so none are reported and every browser is unavailable, with the reason; bundles on
// disk are still read (their Contents/Info.plist).

#include "import/capture/application_workspace.h"

namespace ls {

class SystemApplicationWorkspace final : public ApplicationWorkspace {
 public:
  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  std::optional<std::filesystem::path> urlForApplication(std::string_view bundleIdentifier) override;
  bool fileExists(const std::filesystem::path& path) override;
  std::optional<OpenedBundle> openBundle(const std::filesystem::path& path) override;
  std::filesystem::path homeDirectory() override;
  std::optional<std::string> automationUnavailableReason() override;
};

}  // namespace ls
