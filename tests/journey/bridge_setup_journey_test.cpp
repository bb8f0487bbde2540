// The browser bridge as the running app reports and offers it: the diagnostic report's bridge line
// and the onboarding's browser page of a bundle that names its store listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/onboarding/beta_feedback_model.h"
#include "app/onboarding/beta_onboarding_host.h"
#include "tests/journey/journey.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls::test {
namespace {

namespace stdfs = std::filesystem;

BetaOnboardingHost* onboardingHost(LarkspanRootModel& root) {
  BetaOnboardingHost* host = nullptr;
  waitUntil([&] { return (host = root.findChild<BetaOnboardingHost*>()) != nullptr; });
  return host;
}

TEST_F(Journey, TheDiagnosticReportSaysHowTheBrowserBridgeIs) {
  BetaOnboardingHost* host = onboardingHost(root());
  ASSERT_NE(host, nullptr);
  root().setShowBetaFeedback(true);
  BetaFeedbackModel* feedback = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    feedback = qobject_cast<BetaFeedbackModel*>(host->feedback());
    return feedback && feedback->hasReport();
  }));
  // A new user's home: no browser registration and no host running.
  EXPECT_TRUE(feedback->reportText().contains(QStringLiteral("\nbridge: bridge_not_installed\n")))
      << feedback->reportText().toStdString();
}

// This build's bundle with the store listing of its extension named in its Info.plist.
class StoreListedJourney : public Journey {
 protected:
  void SetUp() override {
    const stdfs::path contents = bundleContentsDir();
    const stdfs::path copy = folder / contents.parent_path().filename() / "Contents";
    stdfs::create_directories(copy);
    for (const auto& entry : stdfs::directory_iterator(contents))
      if (entry.path().filename() != "Info.plist") stdfs::create_directory_symlink(entry.path(), copy / entry.path().filename());
    std::string plist = fileBytes(contents / "Info.plist");
    const std::string id = "abcdefghijklmnopabcdefghijklmnop";
    plist.insert(plist.rfind("</dict>"), "\t<key>TindrelChromeWebStoreItemID</key>\n\t<string>" + id +
                                             "</string>\n\t<key>TindrelChromeWebStoreURL</key>\n\t<string>"
                                             "https://chromewebstore.google.com/detail/tindrel-bridge/" + id +
                                             "</string>\n");
    std::ofstream(copy / "Info.plist") << plist;
    bundle = copy.parent_path();
    Journey::SetUp();
  }
  TempDir folder;
};

TEST_F(StoreListedJourney, TheOnboardingOffersTheStoreListing) {
  BetaOnboardingHost* host = onboardingHost(root());
  ASSERT_NE(host, nullptr);
  root().setShowOnboardingOnScreen(true);
  ASSERT_TRUE(waitUntil([&] { return host->onboarding() != nullptr; }));
  EXPECT_TRUE(host->onboarding()->property("hasStoreListing").toBool());
}

}  // namespace
}  // namespace ls::test
