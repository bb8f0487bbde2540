// Row icons decoded off the interface thread, asked once per host, with undecodable bytes noted.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>

#include "app/library/favicon_diagnostics.h"
#include "app/library/source_icon_loader.h"
#include "app/services/network_pool.h"
#include "core/defaults/user_defaults.h"
#include "app/library/library_preferences.h"
#include "tests/app/support/png_bytes.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// The order matters: the workers finish first, so that what they post is already queued when the
// events run. Several rounds are run because handling one event can post another.
void settle() {
  NetworkPool::shared().threads().waitForDone();
  for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
}

TEST(SourceIconLoader, DecodesOnceAndNotesBytesThatAreNoImage) {
  FaviconDiagnostics diagnostics(50, std::make_shared<ManualClock>(Timestamp{}));
  std::atomic<int> fetches{0};
  SourceIconLoader loader(
      [&](const std::string& host, std::stop_token) -> std::optional<std::string> {
        // Counted before the host is looked at, so fetches that yield nothing count too.
        ++fetches;
        if (host == "good.example") return test::pngBytes(4, Qt::red);
        if (host == "bad.example") return std::string(512, 'x');
        return std::nullopt;
      },
      &diagnostics);
  int ready = 0;
  QObject::connect(&loader, &SourceIconLoader::iconReady, [&](const QString&) { ++ready; });

  EXPECT_EQ(loader.icon(""), std::nullopt);
  // The first answer is empty even for a good host, since its bytes come later. The second
  // "good.example" arrives while the first is still pending and must join it: four asks, three
  // fetches.
  for (const char* host : {"good.example", "bad.example", "none.example", "good.example"})
    EXPECT_EQ(loader.icon(host), std::nullopt);
  settle();
  EXPECT_EQ(fetches, 3);
  // Only the host whose bytes decoded is announced.
  EXPECT_EQ(ready, 1);
  ASSERT_TRUE(loader.icon("good.example").has_value());
  EXPECT_EQ(loader.icon("good.example")->width(), 4);
  EXPECT_FALSE(loader.hasIcon("bad.example"));
  EXPECT_EQ(loader.icon("bad.example"), std::nullopt);  // not asked again
  // Gives a wrongly repeated fetch the time to show up in the count.
  settle();
  EXPECT_EQ(fetches, 3);

  auto failures = diagnostics.recentFailures();
  // A host that returned no bytes at all is not a decoding failure, so "none.example" leaves no
  // entry.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].host, "bad.example");
  EXPECT_EQ(failures[0].reason, FaviconDiagnostics::FailureReason::decodeFailed);
  EXPECT_EQ(failures[0].detail, "512 bytes, unrecognized image format");
}

TEST(LibraryPreferences, SmartSortDefaultsOnAndPersists) {
  test::TempDir dir;
  UserDefaults defaults(dir / "defaults.json");
  EXPECT_TRUE(LibraryPreferences::smartSort(defaults));
  EXPECT_FALSE(LibraryPreferences::founderFeaturesEnabled(defaults));
  LibraryPreferences::setSmartSort(defaults, false);
  // The second instance reads the same file, so the change has to be on disk before it opens.
  defaults.flush();
  UserDefaults reread(dir / "defaults.json");
  EXPECT_FALSE(LibraryPreferences::smartSort(reread));
}

}  // namespace
}  // namespace ls
