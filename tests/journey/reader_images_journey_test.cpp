// The pictures of an article in the reader: the page itself reaches no server; its remote images
// come through the app, which fetches them only as far as the article's own source reaches.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "app/reader/reader_pane_model.h"
#include "app/services/app_services.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/imported_html_resanitization.h"
#include "core/storage/settings_store.h"
#include "tests/app/support/png_bytes.h"
#include "tests/journey/journey.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pinned_hosts.h"

namespace ls::test {
namespace {

// Every way a page names a picture, each at its own path under `base`.
const std::vector<std::pair<std::string, std::string>> kForms = {
    {"src", "<img src=\"{}\" alt=\"src\">"},
    {"srcset", "<img srcset=\"{} 1x\" alt=\"srcset\">"},
    {"picture", "<picture><source srcset=\"{}\"><img alt=\"picture\"></picture>"},
    {"poster", "<video poster=\"{}\" width=\"20\" height=\"20\"></video>"},
    {"svg", "<svg width=\"20\" height=\"20\"><image href=\"{}\" width=\"20\" height=\"20\"/></svg>"},
    {"input", "<input type=\"image\" src=\"{}\" alt=\"input\">"},
    {"preload", "<link rel=\"preload\" as=\"image\" href=\"{}\">"},
    {"style", "<div style=\"background-image: url('{}'); width: 20px; height: 20px\"></div>"},
};

std::string picturesUnder(const std::string& base) {
  std::string html = "<h1>Pictures</h1><p>A page of pictures in every form a page can name one.</p>";
  for (const auto& [name, form] : kForms) {
    std::string element = form;
    element.replace(element.find("{}"), 2, base + "/" + name + ".png");
    html += "<p>" + element + "</p>";
  }
  return html;
}

class ReaderImagesJourney : public Journey {
 protected:
  void SetUp() override {
    server.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex);
        seen[request.path] = request.get_header_value("User-Agent");
      }
      ++requests;
      response.set_content(pngBytes(8, Qt::darkGreen), "image/png");
    });
    server.start();
    pinned = std::make_unique<PinnedHosts>(std::initializer_list<std::string>{"rebound.example.com"}, server.port());
    const std::string port = std::to_string(server.port());
    {
      const DezavIdazirod database(AppServices::defaultDatabasePath(), ImportedHtmlStartupResanitization::skip);
      const ArticleStore articles(database);
      // The library's HTML counts as cleaned under the current rules, so that the page gets it as
      // stored here: the reader must hold whatever an article's HTML names.
      SettingsStore(database).set(std::string(kImportedHtmlResanitizationVersionKey),
                                  std::string(kImportedHtmlResanitizationVersion));
      ArticleStore::CreateInput input;
      input.title = "远方来的图片";
      input.sourceUrl = "https://blog.example.com/pictures";
      input.content = "A page of pictures.";
      input.contentHtml = picturesUnder(server.url("/far")) + "<img src=\"http://rebound.example.com:" + port +
                          "/far/name.png\"><img src=\"http://2130706433:" + port + "/far/number.png\">" +
                          "<img src=\"http://169.254.169.254/latest/meta-data/far.png\">" +
                          "<base href=\"" + server.url("/far/") + "\"><img src=\"base.png\">";
      far = articles.create(input);
      input.title = "本机上的图片";
      input.sourceUrl = server.url("/pictures");
      input.contentHtml = picturesUnder(server.url("/near"));
      near = articles.create(input);
    }
    Journey::SetUp();
  }

  std::map<std::string, std::string> requested() {
    std::lock_guard lock(mutex);
    return seen;
  }

  LoopbackServer server;
  std::unique_ptr<PinnedHosts> pinned;
  std::mutex mutex;
  std::map<std::string, std::string> seen;  // path -> the user agent that asked
  std::atomic<int> requests = 0;
  Article far;
  Article near;
};

// Opening the page waits for every picture it names, so by then any request has arrived.
TEST_F(ReaderImagesJourney, AnArticleFromTheInternetMakesTheReaderAskNothingOfThisMachine) {
  ASSERT_TRUE(openArticle(far));
  ASSERT_TRUE(waitUntilPageShown());
  EXPECT_EQ(evaluateInPage(QStringLiteral("document.querySelectorAll('img').length")).toInt(), 7);
  EXPECT_EQ(requests.load(), 0) << requested().begin()->first;
}

// An article the user reads from this machine shows its pictures, each form of them, fetched by
// the app.
TEST_F(ReaderImagesJourney, AnArticleFromThisMachineShowsItsPicturesThroughTheApp) {
  ASSERT_TRUE(openArticle(near));
  ASSERT_TRUE(waitUntilPageShown());
  EXPECT_TRUE(waitUntil([&] { return requested().size() == kForms.size(); })) << requested().size();
  for (const auto& [name, form] : kForms) {
    const auto found = requested().find("/near/" + name + ".png");
    ASSERT_NE(found, requested().end()) << name;
    EXPECT_NE(found->second.find("Tindrel"), std::string::npos) << name << " asked by " << found->second;
  }
  EXPECT_TRUE(waitUntil([&] {
    return evaluateInPage(QStringLiteral("document.querySelector('img[alt=src]').naturalWidth")).toInt() == 8;
  }));
}

}  // namespace
}  // namespace ls::test
