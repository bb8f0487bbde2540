// The pictures of an article in the reader: the page itself reaches no server; its remote images
// come through the app, which fetches them only as far as the article's own source reaches, and
// a host that holds them never holds up the rest of the window.
#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "app/reader/reader_pane_model.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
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
  // The pictures of the slow article: answered only once the test is over.
  static constexpr int kHeldPictures = 6;

  void SetUp() override {
    server.server().Get("/slow/.*", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex);
      ++held;
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
      response.set_content(pngBytes(8, Qt::darkGreen), "image/png");
    });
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
      input.title = "慢吞吞的图片";
      input.sourceUrl = server.url("/slow-pictures");
      input.contentHtml = "<p>A page whose pictures come from a host that never answers.</p>";
      for (int i = 0; i < kHeldPictures; ++i)
        input.contentHtml += "<p><img src=\"" + server.url("/slow/" + std::to_string(i) + ".png") + "\"></p>";
      slow = articles.create(input);
    }
    Journey::SetUp();
  }

  // The host answers the pictures it holds, before the app and the server go.
  void TearDown() override {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    Journey::TearDown();
  }

  int heldPictures() {
    std::lock_guard lock(mutex);
    return held;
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
  std::condition_variable changed;
  int held = 0;
  bool released = false;
  Article far;
  Article near;
  Article slow;
};

// Opening the page waits for every picture it names, so by then any request has arrived.
TEST_F(ReaderImagesJourney, AnArticleFromTheInternetMakesTheReaderAskNothingOfThisMachine) {
  ASSERT_TRUE(openArticle(far));
  ASSERT_TRUE(waitUntilPageShown());
  EXPECT_EQ(evaluateInPage(QStringLiteral("document.querySelectorAll('img').length")).toInt(), 7);
  EXPECT_EQ(requests.load(), 0) << (requested().empty() ? std::string() : requested().begin()->first);
}

// An article the user reads from this machine shows its pictures, each form of them, fetched by
// the app.
TEST_F(ReaderImagesJourney, AnArticleFromThisMachineShowsItsPicturesThroughTheApp) {
  ASSERT_TRUE(openArticle(near));
  ASSERT_TRUE(waitUntilPageShown());
  EXPECT_TRUE(waitUntil([&] { return requested().size() == kForms.size(); })) << requested().size();
  const auto asked = requested();
  for (const auto& [name, form] : kForms) {
    const auto found = asked.find("/near/" + name + ".png");
    ASSERT_NE(found, asked.end()) << name;
    EXPECT_NE(found->second.find("Tindrel"), std::string::npos) << name << " asked by " << found->second;
  }
  EXPECT_TRUE(waitUntil([&] {
    return evaluateInPage(QStringLiteral("document.querySelector('img[alt=src]').naturalWidth")).toInt() == 8;
  }));
}

// On a machine of two cores (the shared pool's two threads) the slow host holds as many pictures
// as the pool has threads: completing the article, the search and the next article still answer
// at once, each well within the 30 s a held picture takes to give up.
TEST_F(ReaderImagesJourney, PicturesAHostHoldsLeaveTheRestOfTheWindowAnswering) {
  QThreadPool::globalInstance()->setMaxThreadCount(2);
  QString body;
  for (int i = 0; i < 12; ++i) body += QStringLiteral("灯塔在雾天每隔十秒闪一次，守塔人每天夜里都要爬上去擦一遍镜片。");
  const Article next = runTask(services().importPastedHtml(QStringLiteral("雾里的灯塔"), "<p>" + body + "</p>", {}));
  HighlightStore::Input excerpt;
  excerpt.articleId = next.id;
  excerpt.excerpt = "灯塔在雾天每隔十秒闪一次";
  services().graph().highlights->create(excerpt);
  ASSERT_TRUE(openArticle(slow));
  ASSERT_TRUE(waitUntil([&] { return heldPictures() >= 2; })) << heldPictures() << " pictures asked for";

  constexpr int kAtOnce = 10000;
  ASSERT_TRUE(click("readerCompleteButton"));
  EXPECT_TRUE(waitUntil([&] { return shownItem("nextArticleButton") != nullptr; }, kAtOnce))
      << "completing waited for the pictures";
  ASSERT_TRUE(click("skipButton"));  // the tour's Obsidian page, which a first finished article brings
  press(Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(type("globalSearchField", QStringLiteral("灯塔")));
  EXPECT_TRUE(waitUntil([&] { return shownItemWith("globalSearchResultTitle", "text", QString::fromStdString(next.title)); },
                        kAtOnce))
      << "the search waited for the pictures";
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return shownItem("globalSearchCard") == nullptr; }));
  ASSERT_TRUE(click("nextArticleButton"));
  EXPECT_TRUE(waitUntil([&] { return root().reader()->title() == QString::fromStdString(next.title); }, kAtOnce))
      << "the next article waited for the pictures";
}

}  // namespace
}  // namespace ls::test
