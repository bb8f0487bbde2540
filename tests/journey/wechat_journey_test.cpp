// A WeChat article link the user copied is imported when they come back to the app: a whole page
// becomes an article, and a page whose content block is empty goes to the extractor and is stored
// or recorded as a failure; neither ends the app.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/importing/import_attempt_store.h"
#include "core/storage/article_store.h"
#include "tests/journey/journey.h"
#include "tests/support/loopback_server.h"

namespace ls::test {
namespace {

// The page as WeChat serves an article: its title block and the rich-media content block.
std::string weChatPage(const std::string& title, const std::string& content, const std::string& outside = "") {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta property=\"og:title\" content=\"" + title +
         "\"><script>var msg_title = '" + title + "'.html(false);</script></head><body><div id=\"page-content\" "
         "class=\"rich_media_area_primary\"><h1 class=\"rich_media_title\" id=\"activity-name\">" + title +
         "</h1><div id=\"meta_content\"><span id=\"js_name\">山野笔记</span></div>" + outside +
         "<div class=\"rich_media_content js_underline_content\" id=\"js_content\" style=\"visibility: hidden;\">" +
         content + "</div></div></body></html>";
}

const std::string kParagraphs =
    "<p>秋天的山里，最先变色的是漆树，然后是枫香和乌桕，一场霜之后整面山坡就红了。</p>"
    "<p>当地人说看红叶要挑晴天的下午，太阳斜着照过来，叶子是透亮的；阴天去，颜色就闷在叶子里出不来。</p>"
    "<p>山路两边的柿子也在这个时候熟，树上留几个不摘，是给过冬的鸟留的口粮。</p>";

// Copies the link in another program and comes back to the app, as a user returning from WeChat
// does. The offscreen platform has no other program to switch to, so the test tells the app that
// it is active again, as the desktop would.
void copyAndReturn(const std::string& link) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(link));
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

TEST_F(FounderJourney, WeChatJourneyImportsACopiedArticleAndSurvivesAnEmptyContentBlock) {
  LoopbackServer weChat;
  // Reached as the proxy of plain http addresses: every article request arrives here whole.
  weChat.server().Get(".*", [](const httplib::Request& request, httplib::Response& response) {
    if (request.target.find("sn=whole") != std::string::npos) {
      response.set_content(weChatPage("看红叶要挑晴天的下午", kParagraphs), "text/html; charset=utf-8");
    } else if (request.target.find("sn=hollow") != std::string::npos) {
      response.set_content(weChatPage("山里的柿子树", "", "<section>" + kParagraphs + "</section>"),
                           "text/html; charset=utf-8");
    } else {
      response.status = 404;
    }
  });
  weChat.start();
  ::setenv("http_proxy", weChat.base().c_str(), 1);

  const ServiceGraph& graph = services().graph();
  copyAndReturn("http://mp.weixin.qq.com/s?__biz=MzA3&mid=101&idx=1&sn=whole&chksm=11");
  EXPECT_TRUE(waitUntilShown(QStringLiteral("看红叶要挑晴天的下午"))) << shownTitles().join(" | ").toStdString();

  // The link's signature is not kept in the records, so the hollow page's outcome is what comes
  // after the first one's.
  const std::size_t recordedBefore = graph.importAttempts->all().size();
  copyAndReturn("http://mp.weixin.qq.com/s?__biz=MzA3&mid=102&idx=1&sn=hollow&chksm=22");
  const auto storedHollow = [&graph] {
    const auto articles = graph.articles->list();
    return std::any_of(articles.begin(), articles.end(),
                       [](const Article& article) { return article.title == "山里的柿子树"; });
  };
  const auto recordedHollow = [&graph, recordedBefore] { return graph.importAttempts->all().size() > recordedBefore; };
  EXPECT_TRUE(waitUntil([&] { return storedHollow() || recordedHollow(); }));
  ::unsetenv("http_proxy");
}

}  // namespace
}  // namespace ls::test
