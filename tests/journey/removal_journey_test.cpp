// An article with a picture is removed, restored, removed again and deleted for good: the
// picture the app kept for it goes with it.
#include <gtest/gtest.h>

#include <QVariantList>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/library/library_sidebar_model.h"
#include "core/storage/article_store.h"
#include "import/images/article_image_cache.h"
#include "tests/app/support/png_bytes.h"
#include "tests/journey/journey.h"
#include "tests/support/loopback_server.h"

namespace ls::test {
namespace {

// Lists what is in the cache directory right now, in no particular order. Opening the directory
// through the error_code overload makes a missing directory count as empty instead of throwing, so
// an empty result does not prove that the directory exists.
std::vector<std::filesystem::path> cachedImages(const ArticleImageCache& cache) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(cache.directory(), error)) files.push_back(entry.path());
  return files;
}

TEST_F(Journey, RemovalJourneyDeletingForGoodTakesTheArticlesCachedPictures) {
  LoopbackServer site;
  const std::string picture = pngBytes(8, Qt::darkGreen);
  site.server().Get("/herons", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Grey herons of the estuary</title></head><body>"
        "<article><h1>Grey herons of the estuary</h1>"
        "<p>The grey heron stands in the shallows for an hour at a time, so still that the fish forget it, and "
        "then strikes faster than the eye can follow. In winter the estuary holds more herons than the whole "
        "valley upstream, because the tide uncovers fresh mud twice a day.</p>"
        "<figure><img src=\"/pictures/heron.png\" alt=\"A heron\"><figcaption>A heron at low tide</figcaption>"
        "</figure><p>They nest together in tall trees, sometimes a mile from the water, and return to the same "
        "colony for decades; the oldest colonies near the estuary are written up in parish records.</p>"
        "</article></body></html>",
        "text/html; charset=utf-8");
  });
  site.server().Get("/pictures/heron.png", [&picture](const httplib::Request&, httplib::Response& response) {
    response.set_content(picture, "image/png");
  });
  // Both routes are registered before the server starts, so the import can fetch the page and then
  // the picture it refers to.
  site.start();

  const SingleImportResult imported = runTask(services().importUrlResult(QString::fromStdString(site.url("/herons")), false));
  const ArticleImageCache& cache = *services().graph().articleImageCache;
  const auto pictures = cachedImages(cache);
  // The page holds one img, so one file is expected. This has to be an ASSERT, because front() on
  // an empty vector below would be undefined.
  ASSERT_EQ(pictures.size(), 1u);
  // The stored HTML must name the cached file, which ties that file to this article and gives the
  // check after the deletion its meaning.
  EXPECT_NE(imported.article.contentHtml.find(pictures.front().filename().string()), std::string::npos);
  // Imported an hour ago: older than the grace that spares the pictures of an import under way.
  std::filesystem::last_write_time(pictures.front(),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));

  LibrarySidebarModel& library = *root().library();
  const QVariantList ids{QVariant::fromValue<qint64>(imported.article.id)};
  // The title has to be on screen first, so that the removal acts on a library that already lists
  // the import.
  ASSERT_TRUE(waitUntilShown(QString::fromStdString(imported.article.title)));
  library.removeArticles(ids);
  ASSERT_TRUE(waitUntil([&] { return library.removedCount() == 1; }));
  library.restoreArticles(ids);
  // A removed count of 0 would also hold if the article had vanished; the inbox count of 1 shows
  // that it came back.
  ASSERT_TRUE(waitUntil([&] { return library.removedCount() == 0 && library.inboxCount() == 1; }));
  library.removeArticles(ids);
  ASSERT_TRUE(waitUntil([&] { return library.removedCount() == 1; }));

  // Never read, highlighted or noted: deleted at once, without a confirmation.
  library.requestPermanentRemoval(ids);
  EXPECT_TRUE(waitUntil([&] { return !services().graph().articles->get(imported.article.id); }));
  // The directory is read afresh on each poll, since `pictures` is a snapshot from before the
  // removal. The wait is separate from the one for the article's row, so the file may disappear
  // later than the row does.
  EXPECT_TRUE(waitUntil([&] { return cachedImages(cache).empty(); }));
  EXPECT_TRUE(waitUntil([&] { return library.removedCount() == 0; }));
}

}  // namespace
}  // namespace ls::test
