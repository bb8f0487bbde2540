// The browser import as a user makes it: the tabs open in Chromium, the extension answering through
// the bundle's real native-messaging host, and the 导入 button pressed. What the banner under it
// says for each outcome, what its button does, and the import records that follow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QQuickWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/service_graph.h"
#include "app/settings/settings_panel_model.h"
#include "bridge-protocol/chrome_bridge_protocol.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/json/json.h"
#include "core/storage/dezav_idazirod.h"
#include "tests/import/capture/bridge_host_harness.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

namespace stdfs = std::filesystem;

std::string paragraphs(const std::string& sentence) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += "<p>" + sentence + "</p>";
  return text;
}

// An article as a site serves it, with its pictures where `images` points.
std::string articlePage(const std::string& title, const std::string& sentence, const std::string& images = "") {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body><nav><a href=\"/\">Home</a> <a href=\"/archive\">Archive</a></nav><main><article><h1>" +
         title + "</h1>" + paragraphs(sentence) + images + paragraphs(sentence) + "</article></main>" +
         "<footer>All rights reserved.</footer></body></html>";
}

const std::string kRivers = "Slow rivers and the people who read them";
const std::string kOrchard = "Winter pruning of old apple trees";

class BrowserImportJourney : public Journey {
 protected:
  static stdfs::path folder(const char* variable) { return stdfs::path(std::getenv(variable)); }

  // Chromium runs for this user: its profile is open (the lock names this live process).
  void openChromium() {
    const stdfs::path profile = folder("XDG_CONFIG_HOME") / "chromium";
    stdfs::create_directories(profile);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    stdfs::create_symlink(std::string(host) + "-" + std::to_string(::getpid()), profile / "SingletonLock");
  }
  // The bridge registered for Chromium, as the set-up's repair command leaves it.
  void registerBridgeForChromium() {
    const stdfs::path hosts = folder("XDG_CONFIG_HOME") / "chromium" / "NativeMessagingHosts";
    stdfs::create_directories(hosts);
    std::ofstream(hosts / "com.larkspan.chrome_bridge.json") << "{}";
  }

  // The extension in Chromium, with the tabs of one window and each tab's page; a listing answered
  // with `listingError` fails as the extension reports it.
  void startExtension(std::vector<std::pair<std::string, std::string>> tabs,
                      std::optional<ChromeBridgeErrorPayload> listingError = std::nullopt) {
    pages_ = tabs;
    host_ = std::make_unique<BridgeHost>(folder("XDG_DATA_HOME"), [this, listingError](const ChromeBridgeRequest& request) {
      ChromeBridgeResponse response{ChromeBridgeProtocol::currentVersion, request.requestId, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt};
      switch (request.command) {
        case ChromeBridgeRequest::Command::ping: response.extensionInstallType = "development"; break;
        case ChromeBridgeRequest::Command::enumerateTabs: {
          if (listingError) {
            response.error = listingError;
            break;
          }
          ChromeBridgeWindow window{7, 0, {}};
          for (std::size_t i = 0; i < pages_.size(); ++i) {
            const auto title = pages_[i].first.empty() ? std::string("New Tab") : pages_[i].first;
            window.tabs.push_back({static_cast<std::int64_t>(100 + i), static_cast<std::int64_t>(i), title,
                                   urls_.at(i)});
          }
          response.windows = std::vector<ChromeBridgeWindow>{window};
          response.browserName = "Chromium";
          break;
        }
        case ChromeBridgeRequest::Command::captureTab:
          response.html = pages_.at(static_cast<std::size_t>(request.tabId.value_or(100) - 100)).second;
          break;
      }
      return response;
    });
  }

  // Presses 导入 and waits until the run has ended in the banner's text.
  QString importAndWait() {
    EXPECT_TRUE(click("libraryImportButton"));
    QString shown;
    const bool ended = waitUntil([&] {
      const QString mode = root().importRunObject()->property("buttonMode").toString();
      shown = root().importRunObject()->property("bannerText").toString();
      return mode == "done" || mode == "failed";
    }, 60000);
    EXPECT_TRUE(ended) << shown.toStdString();
    settleFrame();
    QQuickItem* text = shownItemIn(shownItem("importRunBanner"), "bannerText");
    // Shown whole, in as many lines as it takes: never cut short in the narrow column.
    if (text) {
      EXPECT_FALSE(text->property("truncated").toBool()) << text->property("text").toString().toStdString();
    }
    return text ? text->property("text").toString() : QString();
  }
  // The banner's action as it shows, or empty.
  QString bannerAction() {
    QQuickItem* action = shownItemIn(shownItem("importRunBanner"), "bannerAction");
    return action ? action->property("text").toString() : QString();
  }

  std::vector<std::string> urls_;
  std::vector<std::pair<std::string, std::string>> pages_;
  std::unique_ptr<BridgeHost> host_;
};

// The main road: two articles open among a search page and a new tab; one article's pictures sit
// on a host that cannot be reached. Both articles arrive; the banner says what was left out and
// that pictures are missing, and 查看诊断 opens records that add up.
TEST_F(BrowserImportJourney, TheImportButtonBringsTheOpenArticlesInAndTheRecordsAddUp) {
  openChromium();
  urls_ = {"https://blog.example.org/notes/slow-rivers", "https://orchard.example.net/winter-pruning",
           "https://www.example.com/search?q=rivers", "chrome://newtab/"};
  const std::string lostImages = "<figure><img src=\"http://127.0.0.1:9/river.jpg\" alt=\"river\"></figure>"
                                 "<figure><img src=\"http://127.0.0.1:9/ferry.jpg\" alt=\"ferry\"></figure>";
  startExtension({{kRivers, articlePage(kRivers, "Every spring the river below the village rises by a hand's width, and "
                                                 "the ferryman reads the water the way other people read a newspaper.",
                                        lostImages)},
                  {kOrchard, articlePage(kOrchard, "An old apple tree is pruned in the dormant months, taking out "
                                                   "crossing branches first and never more than a third of the crown.")},
                  {"Search results", "<html><body>results</body></html>"},
                  {"", "<html></html>"}});

  const QString banner = importAndWait();
  EXPECT_TRUE(banner.startsWith("+2 篇")) << banner.toStdString();
  EXPECT_TRUE(banner.contains("跳过 1 个非文章页面")) << banner.toStdString();
  EXPECT_TRUE(banner.contains("2 张图片未能保存")) << banner.toStdString();
  EXPECT_FALSE(banner.contains("项失败")) << banner.toStdString();
  EXPECT_EQ(bannerAction(), "查看诊断");
  EXPECT_TRUE(waitUntilShown(QString::fromStdString(kRivers))) << shownTitles().join(" | ").toStdString();
  EXPECT_TRUE(waitUntilShown(QString::fromStdString(kOrchard))) << shownTitles().join(" | ").toStdString();

  // 查看诊断: the import records, in words, adding up.
  ASSERT_TRUE(click("bannerAction"));
  QQuickItem* records = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    records = shownItem("diagnosticsContent");
    return records && shownItemIn(records, "diagnosticsCardValue_失败");
  }));
  settleFrame();
  const auto card = [&](const char* label) {
    return shownItemIn(records, (std::string("diagnosticsCardValue_") + label).c_str())->property("text").toString();
  };
  EXPECT_EQ(card("成功"), "1");
  EXPECT_EQ(card("需复审"), "1");  // the article missing its pictures, as the list marks it
  EXPECT_EQ(card("失败"), "0");
  const int total = card("最近导入").toInt();
  EXPECT_EQ(total, card("成功").toInt() + card("需复审").toInt() + card("跳过").toInt() + card("失败").toInt());
  std::vector<std::string> sites;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
    if (from->objectName() == "diagnosticsDomainName") sites.push_back(from->property("text").toString().toStdString());
    for (QQuickItem* child : from->childItems()) walk(child);
  };
  walk(records);
  for (const auto& site : sites) EXPECT_EQ(site.find("127.0.0.1"), std::string::npos) << site;
  EXPECT_NE(std::find(sites.begin(), sites.end(), "blog.example.org"), sites.end());
  QQuickItem* lost = shownItemIn(records, "diagnosticsLostImages");
  ASSERT_TRUE(lost);
  EXPECT_TRUE(lost->property("text").toString().contains("2 张图片未能保存")) << lost->property("text").toString().toStdString();
}

// The disk fills up: neither the articles nor the records that would tell of them can be written.
// The banner says why the pages failed, and once there is room the same tabs come in.
TEST_F(BrowserImportJourney, PagesTheFullDiskRefusesAreSaidSoAndComeInOnceThereIsRoom) {
  window().resize(900, 600);
  ASSERT_TRUE(waitUntil([this] { return window().width() == 900 && window().height() == 600; }));
  openChromium();
  urls_ = {"https://blog.example.org/notes/slow-rivers", "https://orchard.example.net/winter-pruning"};
  // Long enough that their rows need pages the file no longer gets.
  const auto longPage = [](const std::string& title, const std::string& sentence) {
    std::string body;
    for (int i = 0; i < 30; ++i) body += sentence + " ";
    return articlePage(title, body);
  };
  startExtension({{kRivers, longPage(kRivers, "Every spring the river below the village rises by a hand's width.")},
                  {kOrchard, longPage(kOrchard, "An old apple tree is pruned in the dormant months.")}});
  const auto diskFull = [this](bool full) {
    services().graph().database->dbWriter()->writeWithoutTransaction([full](Connection& db) {
      const auto pages = db.fetchScalar<std::int64_t>("PRAGMA page_count").value_or(0);
      db.executeScript("PRAGMA max_page_count = " + std::to_string(full ? pages : 1073741823) + ";");
    });
  };
  diskFull(true);
  EXPECT_EQ(importAndWait().toStdString(), "2 个页面导入失败（磁盘空间不足，无法写入数据库）");
  EXPECT_TRUE(root().importRunObject()->property("bannerError").toBool());
  EXPECT_EQ(services().graph().database->dbWriter()->read([](Connection& db) {
    return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM articles");
  }),
            0);

  diskFull(false);
  EXPECT_EQ(importAndWait().toStdString(), "+2 篇");
  EXPECT_TRUE(waitUntilShown(QString::fromStdString(kRivers))) << shownTitles().join(" | ").toStdString();
}

// Each way the import can fail, as the banner says it: the whole message, naming the browser the
// user has, and the one button that helps.
TEST_F(BrowserImportJourney, TheExtensionNotConnectedSaysSoAndOpensTheImportSources) {
  openChromium();  // no extension answers
  const QString banner = importAndWait();
  EXPECT_EQ(banner, "Chromium 中的栖铃扩展未连接。请到设置的「导入来源」中检查连接后重新导入。");
  EXPECT_EQ(bannerAction(), "去设置授权");

  ASSERT_TRUE(click("bannerAction"));
  ASSERT_TRUE(waitUntil([&] { return root().showSettings(); }));
  QQuickWindow* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* host = shownItem("settingsHost");
    settings = host ? host->property("window").value<QQuickWindow*>() : nullptr;
    return settings != nullptr;
  }));
  auto* model = settings->property("settings").value<SettingsPanelModel*>();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->initialSection(), "sectionImportSources");
  // The 导入来源 group is the one in view, not 外观 at the top.
  QQuickItem* form = nullptr;
  QQuickItem* sources = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    form = shownItemIn(settings->contentItem(), "settingsForm");
    sources = shownItemIn(settings->contentItem(), "sectionImportSources");
    return form && sources;
  }));
  ASSERT_TRUE(waitUntil([&] {
    const QPointF top = sources->mapToItem(form, QPointF(0, 0));
    return top.y() >= 0 && top.y() < form->height() / 2;
  })) << sources->mapToItem(form, QPointF(0, 0)).y();
}

TEST_F(BrowserImportJourney, ABrowserThatIsNotRunningIsSaidSoWithTheButtonThatOpensIt) {
  registerBridgeForChromium();  // set up for Chromium, which is closed
  const QString banner = importAndWait();
  EXPECT_EQ(banner, "Chromium 没有运行。先在 Chromium 中打开要导入的文章，再点「导入」。");
  EXPECT_EQ(bannerAction(), "打开 Chromium");
}

TEST_F(BrowserImportJourney, AnExtensionThatAnswersWrongSendsTheUserToTheImportSources) {
  openChromium();
  urls_ = {};
  startExtension({}, ChromeBridgeErrorPayload{"permission_missing", "tabs permission missing"});
  const QString banner = importAndWait();
  EXPECT_EQ(banner, "Chromium 中的栖铃扩展响应异常。请到设置的「导入来源」中重新检查连接后再试。");
  EXPECT_EQ(bannerAction(), "去设置授权");
}

// With the founder features on, the WeChat window source, which cannot work on this system, is
// not counted as a failure of every import.
class FounderBrowserImportJourney : public BrowserImportJourney {
 protected:
  void SetUp() override {
    enableFounderFeatures();
    BrowserImportJourney::SetUp();
  }
};

TEST_F(FounderBrowserImportJourney, TheWeChatWindowSourceIsNoFailureOfABrowserImport) {
  openChromium();
  urls_ = {"https://orchard.example.net/winter-pruning"};
  startExtension({{kOrchard, articlePage(kOrchard, "An old apple tree is pruned in the dormant months, taking out "
                                                   "crossing branches first and never more than a third of the crown.")}});
  const QString banner = importAndWait();
  EXPECT_EQ(banner, "+1 篇");
  EXPECT_FALSE(root().importRunObject()->property("bannerError").toBool());
  EXPECT_TRUE(bannerAction().isEmpty());
}

}  // namespace
}  // namespace ls::test
