// A WeChat article link the user copied is imported when they come back to the app: a whole page
// becomes an article, and so does a page whose content block is empty, through the extractor.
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

// What a longer article goes on with.
const std::string kMoreParagraphs =
    "<p>柿子要等霜打过才甜，摘下来放在米缸里捂几天，涩味就退了。山里人家的屋檐下挂着一串串柿饼，"
    "从十月晾到腊月，表面起了一层白霜，那是糖分渗出来结成的，不是发霉。</p>"
    "<p>老柿子树往往比房子还老，树干上满是裂纹，一到冬天叶子落尽，只剩下枝头几个红果子，远远看去像挂着灯笼。"
    "孩子们爬树摘柿子，大人总要喊一声，留几个给鸟，这是山里的规矩，也是一点念想。</p>"
    "<p>到了春天，柿树开出不起眼的黄白小花，很少有人注意。可是等到秋风一起，满山的柿子又红了，"
    "人们才想起它来，年年如此，像一位不声不响的老朋友。</p>";

// Copies the link in another program and comes back to the app, as a user returning from WeChat
// does. The offscreen platform has no other program to switch to, so the test tells the app that
// it is active again, as the desktop would.
void copyAndReturn(const std::string& link) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(link));
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

// WeChat's pages come from a loopback server that plain http addresses reach as their proxy. The
// proxy is named before the app starts its threads and taken back after they have stopped: the
// environment changed beside threads that read it is a race that can end the process.
class WeChatJourney : public FounderJourney {
 protected:
  void SetUp() override {
    weChat.server().Get(".*", [](const httplib::Request& request, httplib::Response& response) {
      if (request.target.find("sn=whole") != std::string::npos) {
        response.set_content(weChatPage("看红叶要挑晴天的下午", kParagraphs), "text/html; charset=utf-8");
      } else if (request.target.find("sn=hollow") != std::string::npos) {
        response.set_content(weChatPage("山里的柿子树", "", "<section>" + kParagraphs + kMoreParagraphs + "</section>"),
                             "text/html; charset=utf-8");
      } else {
        response.status = 404;
      }
    });
    weChat.start();
    ::setenv("http_proxy", weChat.base().c_str(), 1);
    FounderJourney::SetUp();
  }
  void TearDown() override {
    FounderJourney::TearDown();
    ::unsetenv("http_proxy");
  }

  LoopbackServer weChat;
};

TEST_F(WeChatJourney, ImportsACopiedArticleAndOneWhoseContentBlockIsEmpty) {
  const ServiceGraph& graph = services().graph();
  copyAndReturn("http://mp.weixin.qq.com/s?__biz=MzA3&mid=101&idx=1&sn=whole&chksm=11");
  EXPECT_TRUE(waitUntilShown(QStringLiteral("看红叶要挑晴天的下午"))) << shownTitles().join(" | ").toStdString();

  // The hollow page's text lies outside its content block: the extractor finds it, and the article
  // is stored and listed like the first.
  copyAndReturn("http://mp.weixin.qq.com/s?__biz=MzA3&mid=102&idx=1&sn=hollow&chksm=22");
  EXPECT_TRUE(waitUntilShown(QStringLiteral("山里的柿子树"))) << shownTitles().join(" | ").toStdString();
  const auto articles = graph.articles->list();
  const auto hollow = std::find_if(articles.begin(), articles.end(),
                                   [](const Article& article) { return article.title == "山里的柿子树"; });
  std::string records;  // why it was not, when it was not
  for (const auto& attempt : graph.importAttempts->all()) records += attempt.failureReason + "\n";
  ASSERT_NE(hollow, articles.end()) << records;
  EXPECT_NE(graph.articles->get(hollow->id)->content.find("树上留几个不摘"), std::string::npos);
}

}  // namespace
}  // namespace ls::test
