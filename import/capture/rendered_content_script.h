#pragma once

// Loads the in-tab script that serialises a rendered page, from the app's resources.

#include <filesystem>
#include <string>
#include <string_view>

namespace ls {

// The first readable UTF-8 file of "injected-scripts/renderedContent.raw.js", then
// "injected-scripts/renderedContent.js", looked up under `resourcesDirectory` and then under
// `bundleDirectory` (either may be empty), unwrapped by unwrapRenderedContentScript. Throws
// ChromeCaptureError::automationFailed("renderedContent.js 资源缺失") when there is none.
std::string loadRenderedContentScript(const std::filesystem::path& resourcesDirectory,
                                      const std::filesystem::path& bundleDirectory = {});

// A resource of the form `renderedContentScript = "<JSON string>";` gives the decoded string (or,
// when the literal does not decode, the text after the marker without its outer double quotes);
// any other text is the plain script and comes back unchanged.
std::string unwrapRenderedContentScript(std::string_view text);

}  // namespace ls
