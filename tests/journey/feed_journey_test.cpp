// A feed the user subscribed to brings its entries into the library by itself, and one it cannot
// read is said.
#include <gtest/gtest.h>

#include <QTest>

#include <unicode/ucnv.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/services/service_graph.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/importing/import_attempt_store.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "import/settings/rss_config.h"
#include "tests/journey/journey.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pinned_hosts.h"

namespace ls::test {
namespace {

// What the settings' feed section saves: one feed, imported automatically; the interval passes
// once.
void subscribe(AppServices& services, std::atomic<int>& waitsToSkip, const std::string& url, const std::string& title) {
  RssConfig config;
  config.enabled = true;
  config.autoImportEnabled = true;
  config.feeds.push_back({url, title, true});
  waitsToSkip = 1;
  services.saveRssConfig(config);
  ASSERT_TRUE(services.scheduleRssAutoImportIfNeeded());
}

std::string entryPage(const std::string& title, const std::string& body) {
  std::string paragraphs;
  for (int i = 0; i < 3; ++i) paragraphs += "<p>" + body + "</p>";
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" +
         "<nav><a href=\"/\">Home</a> <a href=\"/feed.xml\">Feed</a></nav><article><h1>" + title + "</h1>" +
         paragraphs + "</article></body></html>";
}

TEST_F(Journey, FeedJourneyImportsTheEntriesOnTheAutomaticLoopAndTheListShowsThem) {
  LoopbackServer site;
  const std::string first = "Winter pruning of old apple trees";
  const std::string second = "Why hedgerows matter to small birds";
  site.server().Get("/feed.xml", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><title>Orchard diary</title>"
        "<item><title>" + first + "</title><link>" + site.url("/posts/pruning") + "</link></item>"
        "<item><title>" + second + "</title><link>" + site.url("/posts/hedgerows") + "</link></item>"
        "</channel></rss>",
        "application/rss+xml");
  });
  site.server().Get("/posts/pruning", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(entryPage(first, "An old apple tree is pruned in the dormant months, taking out crossing "
                                          "branches first and never more than a third of the crown in one winter, "
                                          "so that the tree does not answer with a thicket of water shoots."),
                         "text/html; charset=utf-8");
  });
  site.server().Get("/posts/hedgerows", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(entryPage(second, "A thick hedge gives wrens and dunnocks shelter from hawks, berries in "
                                           "the autumn and insects in the spring, and a hedge cut every other year "
                                           "flowers and fruits far more than one trimmed tight each summer."),
                         "text/html; charset=utf-8");
  });
  site.start();

  subscribe(services(), *autoImportWaitsToSkip, site.url("/feed.xml"), "Orchard diary");

  EXPECT_TRUE(waitUntilShown(QString::fromStdString(first))) << shownTitles().join(" | ").toStdString();
  EXPECT_TRUE(waitUntilShown(QString::fromStdString(second))) << shownTitles().join(" | ").toStdString();
}

// The bytes an old Chinese CMS serves: GBK, which its markup declares as GB2312.
std::string gbk(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out(utf8.size() * 2 + 16, '\0');
  const int32_t length = ucnv_convert("GBK", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                      static_cast<int32_t>(utf8.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

// A Chinese site's feed and pages as such sites serve them: the encoding named in the markup
// only (no charset in the header), characters GB2312 lacks (镕, 堃), "&nbsp;" in the feed and a
// link relative to the site: the entries arrive in the library under their own titles.
TEST_F(Journey, FeedJourneyReadsAChineseSiteInItsOwnEncoding) {
  LoopbackServer site;
  const std::string first = "朱镕基讲话实录再版";
  const std::string second = "王堃谈城市里的小书店";
  site.server().Get("/rss.xml", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        gbk("<?xml version=\"1.0\" encoding=\"gb2312\"?><rss version=\"2.0\"><channel><title>读书&nbsp;频道</title>"
            "<item><title>" + first + "</title><link>/n1/1.html</link>"
            "<pubDate>Tue, 05 Mar 2024 16:30:00 CST</pubDate></item>"
            "<item><title>" + second + "</title><link>" + site.url("/n1/2.html") + "</link></item>"
            "</channel></rss>"),
        "text/xml");
  });
  const auto page = [](const std::string& title) {
    std::string paragraphs;
    for (int i = 0; i < 3; ++i) {
      paragraphs += "<p>三月的北京，读书会在一间小小的书店里举行。来自各地的读者围坐一起，谈论书中的人物与时代，"
                    "也谈论各自的生活。有人带来了旧书，有人带来了新写的笔记，书店的主人给每个人倒了一杯热茶，"
                    "窗外的风还很冷，屋里却一直有人在笑。</p>";
    }
    return gbk("<!doctype html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
               "<title>" + title + "</title></head><body><article><h1>" + title + "</h1>" + paragraphs +
               "</article></body></html>");
  };
  site.server().Get("/n1/1.html", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(page(first), "text/html");
  });
  site.server().Get("/n1/2.html", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(page(second), "text/html");
  });
  site.start();

  subscribe(services(), *autoImportWaitsToSkip, site.url("/rss.xml"), "读书频道");

  EXPECT_TRUE(waitUntilShown(QString::fromStdString(first))) << shownTitles().join(" | ").toStdString();
  EXPECT_TRUE(waitUntilShown(QString::fromStdString(second))) << shownTitles().join(" | ").toStdString();
}

// A feed from the internet (its name stands in front of the loopback server): its address is
// judged as the internet's, so it is not fetched from this machine, and neither is any of its
// entries; nothing is stored and the subscription's failure says so.
TEST_F(Journey, FeedJourneyFetchesNothingFromThisMachineForAFeedFromTheInternet) {
  LoopbackServer site;
  std::atomic<int> requests = 0;
  std::string port;
  site.server().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    const std::string link = "http://127.0.0.1:" + port + "/posts/literal";
    response.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><title>News</title>"
                         "<item><title>x</title><link>" + link + "</link></item></channel></rss>",
                         "application/rss+xml");
  });
  site.start();
  port = std::to_string(site.port());
  PinnedHosts pinned({"news.example.com"}, site.port());

  const ServiceGraph& graph = services().graph();
  const std::size_t storedBefore = graph.articles->list().size();
  const std::string feed = "http://news.example.com:" + port + "/feed.xml";
  subscribe(services(), *autoImportWaitsToSkip, feed, "News");

  ASSERT_TRUE(waitUntil([&] { return !graph.importAttempts->all().empty(); }));
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].sourceUrl, feed);
  EXPECT_EQ(attempts[0].failureReason,
            "feed_fetch_failed: " + std::string(HttpError::userText(HttpErrorKind::RefusedAddress)));
  EXPECT_EQ(requests.load(), 0);
  EXPECT_EQ(graph.articles->list().size(), storedBefore);
}

// A feed service of the user's own on this machine (as one follows WeChat or Weibo): its entries
// on its own host and port are imported; those pointing anywhere else on this machine, at
// another of its ports, at a name that resolves here or at the cloud's metadata address, are
// fetched from nowhere and stored nowhere.
TEST_F(Journey, FeedJourneyOnThisMachineReachesOnlyItsOwnHost) {
  LoopbackServer site;
  LoopbackServer other;
  std::atomic<int> foreignRequests = 0;
  std::string port;
  const std::string own = "Notes from the allotment";
  site.server().Get("/feed.xml", [&](const httplib::Request&, httplib::Response& response) {
    std::string items;
    for (const std::string& link :
         {"http://127.0.0.1:" + port + "/posts/own", "http://localhost:" + port + "/posts/name",
          "http://[::1]:" + port + "/posts/v6", "http://2130706433:" + port + "/posts/number",
          "http://127.0.0.1:" + std::to_string(other.port()) + "/posts/other-port",
          std::string("http://169.254.169.254/latest/meta-data/"),
          "http://rebound.example.com:" + port + "/posts/resolved"}) {
      items += "<item><title>" + link + "</title><link>" + link + "</link></item>";
    }
    response.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><title>Mine</title>" +
                             items + "</channel></rss>",
                         "application/rss+xml");
  });
  site.server().Get("/posts/own", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(entryPage(own, "Broad beans sown in November stand through the frosts and crop weeks "
                                        "before a spring sowing, and the blackfly finds them too tough by then."),
                         "text/html; charset=utf-8");
  });
  const auto secret = [&](const httplib::Request&, httplib::Response& response) {
    ++foreignRequests;
    response.set_content(entryPage("Secret", "What only this machine should know, and never a feed's entry."),
                         "text/html; charset=utf-8");
  };
  site.server().Get("/posts/(name|v6|number|resolved)", secret);
  other.server().Get(".*", secret);
  site.start();
  other.start();
  port = std::to_string(site.port());
  PinnedHosts pinned({"rebound.example.com"}, site.port());

  const ServiceGraph& graph = services().graph();
  subscribe(services(), *autoImportWaitsToSkip, "http://127.0.0.1:" + port + "/feed.xml", "Mine");

  EXPECT_TRUE(waitUntilShown(QString::fromStdString(own))) << shownTitles().join(" | ").toStdString();
  // The name that resolves here goes as far as the connection, which is refused; the other
  // entries (the own one aside) are not even tried.
  const std::string resolved = "http://rebound.example.com:" + port + "/posts/resolved";
  ASSERT_TRUE(waitUntil([&] {
    const auto attempts = graph.importAttempts->all();
    return std::any_of(attempts.begin(), attempts.end(), [&](const auto& attempt) { return attempt.sourceUrl == resolved; });
  }));
  for (const auto& attempt : graph.importAttempts->all()) {
    if (attempt.sourceUrl == resolved)
      EXPECT_EQ(attempt.failureReason, HttpError::userText(HttpErrorKind::RefusedAddress));
    else
      EXPECT_EQ(attempt.sourceUrl, "http://127.0.0.1:" + port + "/posts/own");
  }
  EXPECT_EQ(foreignRequests.load(), 0);
  for (const Article& article : graph.articles->list()) EXPECT_NE(article.title, "Secret");
}

// The items of that objectName inside `within` that show.
std::vector<QQuickItem*> shownItemsIn(QQuickItem* within, const char* name) {
  std::vector<QQuickItem*> found;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
    if (!from->isVisible()) return;
    if (from->objectName() == QLatin1String(name)) found.push_back(from);
    for (QQuickItem* child : from->childItems()) walk(child);
  };
  walk(within);
  return found;
}

// The names of the feeds the settings list, as their chips show them.
QStringList feedChips(QQuickItem* section) {
  QStringList names;
  for (QQuickItem* remove : shownItemsIn(section, "chipRemove"))
    names << remove->parentItem()->parentItem()->property("label").toString();
  return names;
}

void clickIn(QQuickWindow& window, QQuickItem* target) {
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                    target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
}

// A feed the automatic import cannot read is said under the import button, where a run's
// failures are, with the way to the feeds, and is listed in the records. There the user adds
// addresses: what is no feed is refused in words, a feed is listed under its own title.
TEST_F(FounderJourney, AFeedPassThatCannotReadAFeedSaysWhichAndTheFeedsAreChecked) {
  LoopbackServer site;
  site.server().Get("/feed.xml", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
  site.server().Get("/blog", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(entryPage("Hedgerow notes", "Notes on hedges, written down over many winters."),
                         "text/html; charset=utf-8");
  });
  for (const std::string name : {"hedgerows", "copses"}) {
    site.server().Get("/" + name + ".xml", [&site, name](const httplib::Request&, httplib::Response& response) {
      response.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel>"
                           "<title>" + std::string(name == "copses" ? "Copse notes" : "Hedgerow notes") +
                               "</title><item><title>Why hedgerows matter to small birds</title><link>" +
                               site.url("/posts/" + name) + "</link></item></channel></rss>",
                           "application/rss+xml");
    });
  }
  site.start();
  subscribe(services(), *autoImportWaitsToSkip, site.url("/feed.xml"), "Orchard diary");

  QQuickItem* banner = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (banner = shownItem("feedFailureBanner")) != nullptr; }, 60000));
  settleFrame();
  EXPECT_EQ(shownItemIn(banner, "bannerText")->property("text").toString(),
            "RSS 订阅本次有 1 个源没有更新：「Orchard diary」无法获取（URL 抓取失败：HTTP 404）。");
  const auto attempts = services().graph().importAttempts->all();
  ASSERT_FALSE(attempts.empty());
  EXPECT_EQ(attempts.front().result, ImportAttemptResult::sourceFailed);

  // 去设置: the settings, at the feeds.
  QQuickItem* action = shownItemIn(banner, "bannerAction");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->property("text").toString(), "去设置");
  clickAt(action);
  QQuickWindow* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* host = shownItem("settingsHost");
    settings = host ? host->property("window").value<QQuickWindow*>() : nullptr;
    return settings != nullptr && settings->isVisible();
  }));
  QQuickItem* section = nullptr;
  QQuickItem* form = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    section = shownItemIn(settings->contentItem(), "sectionRss");
    form = shownItemIn(settings->contentItem(), "settingsForm");
    return section && form && section->mapToItem(form, QPointF(0, 0)).y() >= 0 &&
           section->mapToItem(form, QPointF(0, 0)).y() < form->height() / 2;
  }));
  EXPECT_EQ(feedChips(section), QStringList{"Orchard diary"});
  settings->requestActivate();
  ASSERT_TRUE(waitUntil([&] { return settings->isActive(); }));

  // Each address typed into the field and added, as the user does.
  QQuickItem* field = shownItemIn(section, "rssUrlField");
  QQuickItem* add = shownItemIn(section, "rssAddButton");
  ASSERT_TRUE(field && add);
  const auto addAddress = [&](const std::string& address) -> QString {
    clickIn(*settings, field);
    QTest::keyClick(settings, Qt::Key_A, Qt::ControlModifier);
    for (const char c : address) QTest::keyClick(settings, c);
    EXPECT_EQ(field->property("text").toString().toStdString(), address);
    EXPECT_TRUE(add->isEnabled());
    clickIn(*settings, add);
    QString said;
    EXPECT_TRUE(waitUntil([&] {
      QQuickItem* message = shownItemIn(section, "rssAddMessage");
      said = message ? message->property("text").toString() : QString();
      return !said.isEmpty() && !said.startsWith("正在检查");
    })) << said.toStdString();
    return said;
  };
  EXPECT_EQ(addAddress(site.url("/blog")),
            "没有添加：这个地址打开的是网页或其他内容，不是 RSS/Atom 订阅源。请找到网站的订阅源地址（常以 /feed、/rss 或 .xml "
            "结尾）。");
  EXPECT_EQ(field->property("text").toString().toStdString(), site.url("/blog"));  // kept, to be corrected
  EXPECT_EQ(addAddress(site.url("/missing.xml")).toStdString(),
            "没有添加：无法获取这个地址（URL 抓取失败：HTTP 404）。");
  EXPECT_EQ(feedChips(section), QStringList{"Orchard diary"});

  EXPECT_EQ(addAddress(site.url("/hedgerows.xml")), "已添加「Hedgerow notes」。");
  EXPECT_TRUE(field->property("text").toString().isEmpty());
  EXPECT_TRUE(waitUntil([&] { return feedChips(section) == QStringList({"Orchard diary", "Hedgerow notes"}); }))
      << feedChips(section).join(" | ").toStdString();
  const RssConfig stored = services().rssConfig();
  ASSERT_EQ(stored.feeds.size(), 2u);
  EXPECT_EQ(stored.feeds[1], (RssConfig::FeedEntry{site.url("/hedgerows.xml"), "Hedgerow notes", true}));

  // The store refuses (as a full disk does): a switch or a feed that looked saved would be gone at
  // the next start, so neither looks saved, and the section says why.
  services().graph().database->dbWriter()->writeWithoutTransaction([](Connection& db) {
    db.executeScript("CREATE TRIGGER refuse_settings BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  });
  EXPECT_EQ(addAddress(site.url("/copses.xml")).toStdString(), "没有添加：数据库读写失败。");
  EXPECT_EQ(field->property("text").toString().toStdString(), site.url("/copses.xml"));
  EXPECT_EQ(feedChips(section), QStringList({"Orchard diary", "Hedgerow notes"}));
  QQuickItem* automatic = shownItemIn(section, "rssAutoSwitch");
  ASSERT_TRUE(automatic);
  ASSERT_TRUE(automatic->property("checked").toBool());
  clickIn(*settings, automatic);
  EXPECT_TRUE(waitUntil([&] {
    QQuickItem* message = shownItemIn(section, "rssAddMessage");
    return message && message->property("text").toString() == "没有保存：数据库读写失败。";
  }));
  EXPECT_TRUE(automatic->property("checked").toBool());
  EXPECT_EQ(services().rssConfig(), stored);
}

}  // namespace
}  // namespace ls::test
