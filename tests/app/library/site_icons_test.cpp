// The shipped site pictures and the "image://siteicon/" provider, with fetching injected.
#include <gtest/gtest.h>

#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QSignalSpy>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "app/library/favicon_loader.h"
#include "app/library/site_icon_image_provider.h"
#include "app/library/site_icon_pictures.h"
#include "app/services/network_pool.h"
#include "tests/app/support/png_bytes.h"

namespace ls {
namespace {

// Pixels that differ from the corner: the mark on its tile.
int markPixels(const QImage& image) {
  // The reference pixel sits in the middle of the top edge, two rows down: (16, 2) in a 32 by 32
  // picture. The outermost corners are rounded off and transparent, so pixel (0, 0) would not give
  // the tile's colour.
  const QRgb corner = image.pixel(image.width() / 2, 2);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != corner;
  return count;
}

TEST(SitePictures, EveryShippedAssetDrawsAMarkOnItsTile) {
  // Walks the shipped table itself, so a host added with a missing or blank picture fails here,
  // and the trace names that host.
  for (const auto& [host, asset] : BundledFavicons::hostToAsset()) {
    SCOPED_TRACE(host);
    ASSERT_FALSE(SiteIconPictures::svg(asset).isEmpty());
    auto image = SiteIconPictures::forHost(host, QSize(32, 32));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(32, 32));
    EXPECT_GT(markPixels(*image), 40);
    EXPECT_EQ(qAlpha(image->pixel(0, 0)), 0) << "rounded corners";
  }
  EXPECT_TRUE(SiteIconPictures::forHost("WWW.GitHub.com").has_value());
  EXPECT_FALSE(SiteIconPictures::forHost("example.com").has_value());
}

// Turns the asynchronous provider into a plain call: it waits up to ten seconds for the response
// to finish, then takes the error text and the texture. The caller owns both the response and the
// texture factory, hence the unique pointers. A response without a texture comes back as a null
// image.
QImage request(SiteIconImageProvider& provider, const QString& host, QString* error = nullptr) {
  std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(host, QSize(16, 16)));
  QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
  EXPECT_TRUE(finished.wait(10000));
  if (error) *error = response->errorString();
  std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
  return texture ? texture->image() : QImage();
}

TEST(SiteIconProvider, ShippedPicturesFirstThenFetchedBytesAndFailuresLeaveTheTile) {
  std::atomic<int> fetches = 0;
  const std::string png = test::pngBytes(8, Qt::red);
  // The host name picks the outcome: decodable bytes, bytes that are no image, or nothing at all.
  SiteIconImageProvider provider([&](const std::string& host, std::stop_token) -> std::optional<std::string> {
    ++fetches;
    if (host == "has-icon.example") return png;
    if (host == "junk.example") return std::string("not an image");
    return std::nullopt;
  });

  EXPECT_EQ(request(provider, "github.com").size(), QSize(16, 16));
  EXPECT_EQ(fetches, 0) << "a shipped picture needs no fetch";
  // Pixel (4, 4) lies inside the picture whether it keeps its 8 pixels or is scaled to the 16
  // asked for.
  EXPECT_EQ(request(provider, "has-icon.example").pixel(4, 4), QColor(Qt::red).rgb());
  QString error;
  EXPECT_TRUE(request(provider, "junk.example", &error).isNull());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(request(provider, "none.example", &error).isNull());
  EXPECT_FALSE(error.isEmpty());

  SiteIconImageProvider shippedOnly;
  EXPECT_TRUE(request(shippedOnly, "has-icon.example").isNull());
}

// Icons whose hosts never answer wait on the network pool: more of them than the shared pool has
// threads leave that pool free for the library, and quitting ends every wait at once.
TEST(SiteIconProvider, IconsAHostHoldsWaitOnTheNetworkPoolAndEndAtQuit) {
  // The shared pool of a two-core machine.
  QThreadPool& sharedPool = *QThreadPool::globalInstance();
  // The global pool outlives this test, so its thread count is kept here and put back at the end.
  const int cores = sharedPool.maxThreadCount();
  sharedPool.setMaxThreadCount(2);
  // With two shared threads this asks for three icons. If the fetches ran on that pool, the third
  // could not start and the count of waiting fetches would stop at two.
  const int asked = sharedPool.maxThreadCount() + 1;
  std::mutex mutex;
  std::condition_variable_any changed;
  int waiting = 0;
  int stopped = 0;
  // The wait's condition is never true, so only the stop token can end it. That is why the
  // condition variable is the "any" kind, whose wait takes a token.
  SiteIconImageProvider provider([&](const std::string&, std::stop_token stop) -> std::optional<std::string> {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, stop, [] { return false; });
    ++stopped;
    return std::nullopt;
  });
  std::vector<std::unique_ptr<QQuickImageResponse>> responses;
  for (int i = 0; i < asked; ++i)
    responses.emplace_back(provider.requestImageResponse("held-" + QString::number(i) + ".example", QSize(16, 16)));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return waiting == asked; }));
  }
  // Would hang if the held fetches had taken the shared threads.
  EXPECT_EQ(QtConcurrent::run([] { return 42; }).result(), 42);

  // The count is compared right after this call, so stopping has to return only once the held
  // fetches have run to their end.
  NetworkPool::shared().stop();
  sharedPool.setMaxThreadCount(cores);
  std::lock_guard lock(mutex);
  EXPECT_EQ(stopped, asked);
}

}  // namespace
}  // namespace ls
