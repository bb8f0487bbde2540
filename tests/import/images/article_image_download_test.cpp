// The localiser over the real HTTP client against a loopback server: the limits it sets on each
// download hold where they are enforced.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>

#include "core/cleaning/article_image_address.h"
#include "core/fs/files.h"
#include "core/net/curl_http_client.h"
#include "core/records/app_local_data_write_barrier.h"
#include "import/images/article_image_localizer.h"
#include "tests/import/images/image_test_support.h"
#include "tests/support/loopback_server.h"

namespace ls {
namespace {

using namespace std::chrono_literals;
using image_test::CacheFolder;
using image_test::pngBytes;

// Serves images from a loopback server and runs the localiser against it with a real client. The
// handlers for a, b and c note the port each request came from, which shows whether a request
// arrived at all and whether two shared a connection.
class ArticleImageDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get(R"(/(a|b|c)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        clientPorts_.push_back(req.remote_port);
      }
      // The bytes are a PNG but the declared type is not an image, so a localiser that went by the
      // header would refuse it.
      res.set_content(pngBytes("loopback"), "application/octet-stream");
    });
    server_.Get("/big.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(pngBytes(std::string(64 * 1024, 'x')), "image/png");
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "file:///etc/passwd");
    });
    server_.Get("/hang.png", [this](const httplib::Request&, httplib::Response& res) {
      loopback_.waitForRelease();
      res.set_content(pngBytes(), "image/png");
    });
    // Started last, so that no request can arrive before its route is registered.
    loopback_.start();
  }
  void TearDown() override { loopback_.stop(); }

  std::string url(const std::string& path) const { return loopback_.url(path); }

  // The server is on this machine, and so is the article, which lets it show the server's images.
  std::string article() const { return url("/article"); }

  ArticleImageLocalizationReport localize(const std::string& html, ArticleImageDownloadLimits limits = {}) {
    // Each call makes a new localiser; only the cache folder, the barrier and the client carry
    // over between calls within a test.
    return SharedArticleImageLocalizer(barrier_, folder_.cache, limits).localizeImages(html, article(), client_);
  }

  CacheFolder folder_;
  AppLocalDataWriteBarrier barrier_;
  CurlHttpClient client_;
  test::LoopbackServer loopback_;
  // Refers into loopback_, so it must stay declared after it: members are initialised in order of
  // declaration.
  httplib::Server& server_ = loopback_.server();
  // Guards clientPorts_, which the server's threads fill while the test runs on its own.
  std::mutex mutex_;
  std::vector<int> clientPorts_;
};

TEST_F(ArticleImageDownloadTest, StoresAnImageWhateverItsContentType) {
  const auto report = localize("<img src=\"" + url("/a.png") + "\">");
  EXPECT_EQ(report.localizedCount, 1);
  // The name is the hash of the whole URL, port included, so it has to be computed at run time.
  const std::string name = ArticleImageCache::cacheName(url("/a.png"));
  EXPECT_EQ(report.html, "<img src=\"" + localArticleImageAddress(name) + "\">");
  EXPECT_EQ(fs::readFile(folder_.cache.filePath(name)), pngBytes("loopback"));
}

// An article from the internet gets nothing from this machine, however its images name it.
TEST_F(ArticleImageDownloadTest, AnArticleFromTheInternetReachesNothingHere) {
  const std::string port = std::to_string(loopback_.port());
  const std::string html = "<img src=\"" + url("/a.png") + "\"><img src=\"http://localhost:" + port +
                           "/b.png\"><img src=\"http://[::ffff:127.0.0.1]:" + port + "/c.png\"><img src=\"http://127.1:" +
                           port + "/a.png\">";
  // Called directly because localize() passes an article address on this machine, which would
  // allow the images.
  const auto report =
      SharedArticleImageLocalizer(barrier_, folder_.cache).localizeImages(html, "https://news.example/post", client_);
  EXPECT_EQ(report.localizedCount, 0);
  EXPECT_EQ(report.failures.size(), 4u);
  for (const auto& failure : report.failures) EXPECT_EQ(failure.diagnosticReason, "image_localization_local_network");
  std::lock_guard lock(mutex_);
  // The failures alone would not show whether a request had been sent first; the empty list shows
  // that none reached these handlers.
  EXPECT_TRUE(clientPorts_.empty());
}

TEST_F(ArticleImageDownloadTest, LimitsHold) {
  ArticleImageDownloadLimits limits;
  // A quarter of the 64 KiB that big.png sends after its header bytes.
  limits.maxImageBytes = 16 * 1024;
  limits.timeout = 300ms;
  const auto report =
      localize("<img src=\"" + url("/big.png") + "\"><img src=\"" + url("/to-file") + "\"><img src=\"" +
                   url("/hang.png") + "\">",
               limits);
  EXPECT_EQ(report.localizedCount, 0);
  std::vector<std::string> reasons;
  for (const auto& failure : report.failures) reasons.push_back(failure.diagnosticReason);
  // Failures come in the order of the images in the HTML, so each reason belongs to one address:
  // the large body, the redirect to a file, and the server that does not answer in time.
  EXPECT_EQ(reasons, (std::vector<std::string>{"image_localization_too_large", "image_localization_invalid_url",
                                                "image_localization_timeout"}));
  // With no image accepted, not even the cache folder is created.
  EXPECT_FALSE(std::filesystem::exists(folder_.cache.directory()));
}

// Later images of the same server ride on the connection an earlier one left open, and a
// transfer cut short never hands its connection on.
TEST_F(ArticleImageDownloadTest, TheSharedSessionKindReusesConnections) {
  // The second argument turns on connection reuse; the fixture's client_ is built without it.
  CurlHttpClient reusing("", true);
  ArticleImageDownloadLimits limits;
  limits.maxImageBytes = 16 * 1024;
  SharedArticleImageLocalizer localizer(barrier_, folder_.cache, limits);
  EXPECT_EQ(localizer.localizeImages("<img src=\"" + url("/a.png") + "\">", article(), reusing).localizedCount, 1);
  // A different path each time, because a stored image could be taken from the cache and would
  // then leave no port to compare.
  EXPECT_EQ(localizer.localizeImages("<img src=\"" + url("/b.png") + "\">", article(), reusing).localizedCount, 1);
  EXPECT_EQ(localizer.localizeImages("<img src=\"" + url("/big.png") + "\">", article(), reusing).localizedCount, 0);
  EXPECT_EQ(localizer.localizeImages("<img src=\"" + url("/c.png") + "\">", article(), reusing).localizedCount, 1);
  std::lock_guard lock(mutex_);
  // Four images but three ports, since the handler of big.png records none. Index 2 is therefore
  // c.png, the first request after the transfer that was cut short. Asserted because the lines
  // below index into the list.
  ASSERT_EQ(clientPorts_.size(), 3u);
  EXPECT_EQ(clientPorts_[0], clientPorts_[1]);
  // The rest of big.png may still be under way on the old connection and would be read as the
  // start of the next answer, so c.png needs a new one.
  EXPECT_NE(clientPorts_[2], clientPorts_[1]);
}

}  // namespace
}  // namespace ls
