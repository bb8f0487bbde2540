#include "screenshots/panel_screenshots.h"

namespace ls {

// Each feature declares its scene list here and adds it to the list below.
std::vector<PanelScreenshot> settingsScreenshots();
std::vector<PanelScreenshot> searchScreenshots();
std::vector<PanelScreenshot> onboardingScreenshots();
std::vector<PanelScreenshot> notesScreenshots();
std::vector<PanelScreenshot> sanctuaryScreenshots();
std::vector<PanelScreenshot> readerScreenshots();
std::vector<PanelScreenshot> libraryScreenshots();
std::vector<PanelScreenshot> importSetupScreenshots();
std::vector<PanelScreenshot> sanctuaryWiringScreenshots();
std::vector<PanelScreenshot> askAiScreenshots();

std::vector<PanelScreenshot> panelScreenshotCatalog() {
  using Source = std::vector<PanelScreenshot> (*)();
  const std::vector<Source> sources = {
      settingsScreenshots,
      searchScreenshots,
      onboardingScreenshots,
      notesScreenshots,
      sanctuaryScreenshots,
      readerScreenshots,
      libraryScreenshots,
      importSetupScreenshots,
      sanctuaryWiringScreenshots,
      askAiScreenshots,
  };
  std::vector<PanelScreenshot> all;
  for (Source source : sources) {
    for (auto& scene : source()) all.push_back(std::move(scene));
  }
  return all;
}

}  // namespace ls
