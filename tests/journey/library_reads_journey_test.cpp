// What the panels read off the interface thread reaches the window: the recently removed list names
// the removed articles (and no other), the global search names each hit's article, 完成 leads to
// the next readable article, past those waiting for review, and the highlight library says so
// when it cannot read the highlights; a row another program left unreadable is one row, the rest
// list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QEvent>
#include <QVariantList>

#include "app/library/library_sidebar_model.h"
#include "app/onboarding/beta_onboarding_host.h"
#include "app/reader/reader_pane_model.h"
#include "app/services/service_graph.h"
#include "core/channel/distribution_channel.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/defaults/user_defaults.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/highlight_store.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

// A reader past the one-time note that follows a first completed article, which would cover the
// window.
class LibraryReads : public Journey {
 protected:
  void SetUp() override {
    UserDefaults::shared(std::string(DistributionChannel::current().bundleIdentifier()))
        ->set(std::string(BetaOnboardingHost::nudgeShownKey), Json(true));
    Journey::SetUp();
  }
  Article pasted(const QString& title, const QString& body) {
    return runTask(services().importPastedHtml(title, "<p>" + body + "</p><p>" + body + "</p>", QString()));
  }
  // A highlight, which also puts the article in the knowledge base the search reads.
  void highlight(const Article& article, const std::string& excerpt) const {
    HighlightStore::Input input;
    input.articleId = article.id;
    input.excerpt = excerpt;
    services().graph().highlights->create(input);
  }
  bool showsText(const char* name, const Article& article) const {
    return shownItemWith(name, "text", QString::fromStdString(article.title)) != nullptr;
  }
};

TEST_F(LibraryReads, RecentlyRemovedListsTheRemovedArticlesByTitle) {
  const Article reading = pasted(QStringLiteral("正在读的文章"), QStringLiteral("河边的渡船每天清晨六点开出。"));
  const Article first = pasted(QStringLiteral("读过的旧闻"), QStringLiteral("去年冬天的雪下得很早。"));
  const Article second = pasted(QStringLiteral("不再需要的清单"), QStringLiteral("买菜、修车、寄信。"));
  LibrarySidebarModel& library = *root().library();
  ASSERT_TRUE(openArticle(reading));
  library.removeArticles({QVariant::fromValue<qint64>(first.id), QVariant::fromValue<qint64>(second.id)});
  ASSERT_TRUE(waitUntil([&] { return library.removedCount() == 2; }));

  ASSERT_TRUE(click("readerOverflowButton"));
  ASSERT_TRUE(click("readerRecentlyRemovedMenuItem"));
  ASSERT_TRUE(waitUntil([&] { return showsText("removedRowTitle", first) && showsText("removedRowTitle", second); }));
  EXPECT_FALSE(showsText("removedRowTitle", reading));
  EXPECT_EQ(shownItem("removedEmpty"), nullptr);
}

TEST_F(LibraryReads, GlobalSearchShowsEachHitUnderItsArticlesTitle) {
  const Article ferry = pasted(QStringLiteral("渡口的船夫"), QStringLiteral("周师傅撑了三十年船，认得每一块礁石。"));
  const Article lighthouse = pasted(QStringLiteral("灯塔守护人"), QStringLiteral("雾天里灯塔每隔十秒闪一次。"));
  highlight(ferry, "周师傅撑了三十年船");
  highlight(lighthouse, "雾天里灯塔每隔十秒闪一次");

  LoggedLines log;
  press(Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(type("globalSearchField", QStringLiteral("灯塔")));
  ASSERT_TRUE(waitUntil([&] { return showsText("globalSearchResultTitle", lighthouse); }));
  EXPECT_FALSE(showsText("globalSearchResultTitle", ferry));

  // The next opening starts empty, and no panel is built over the model of the one before.
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return shownItem("globalSearchCard") == nullptr; }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  press(Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([this] { return shownItem("globalSearchField") != nullptr; }));
  EXPECT_EQ(shownItem("globalSearchField")->property("text").toString(), "");
  ASSERT_TRUE(type("globalSearchField", QStringLiteral("周师傅")));
  ASSERT_TRUE(waitUntil([&] { return showsText("globalSearchResultTitle", ferry); }));

  // A screen reader hears the hit as its article and what it found, and presses it to go there.
  QQuickItem* hit = shownItemWith("globalSearchRow", "title", QString::fromStdString(ferry.title));
  ASSERT_NE(hit, nullptr);
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(hit);
  ASSERT_NE(heard, nullptr);
  EXPECT_EQ(heard->role(), QAccessible::ListItem);
  EXPECT_EQ(heard->text(QAccessible::Name).toStdString(), ferry.title);
  EXPECT_TRUE(heard->text(QAccessible::Description).contains(QStringLiteral("周师傅"))) << heard->text(QAccessible::Description).toStdString();
  ASSERT_NE(heard->actionInterface(), nullptr);
  heard->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(waitUntil([this] { return shownItem("globalSearchCard") == nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return showsText("readerTitle", ferry); }));
  EXPECT_THAT(log.containing({"GlobalSearchPanel.qml"}), ::testing::IsEmpty());
}

TEST_F(LibraryReads, CompletingLeadsToTheNextReadableArticleNotOneWaitingForReview) {
  // Long enough to pass the import's quality check, unlike a line or two.
  QString body;
  for (int i = 0; i < 12; ++i) body += QStringLiteral("秋天的稻田一片金黄，风吹过的时候，稻穗一层一层地起伏，像是海面上的浪。");
  const Article next = pasted(QStringLiteral("下一篇可读的"), body);
  ASSERT_EQ(next.qualityStatus, ImportQualityStatus::ok);
  ArticleStore::CreateInput review;
  review.title = "待检查的导入";
  review.content = "只抓到了一行字。";
  review.contentHtml = "<p>只抓到了一行字。</p>";
  review.qualityStatus = ImportQualityStatus::needsReview;
  services().graph().articles->create(review);
  const Article reading = pasted(QStringLiteral("正在读的文章"), body);
  ASSERT_TRUE(openArticle(reading));

  ASSERT_TRUE(click("readerCompleteButton"));
  ASSERT_TRUE(click("nextArticleButton"));
  EXPECT_TRUE(waitUntil([&] { return root().reader()->title() == QString::fromStdString(next.title); }));
}

TEST_F(LibraryReads, TheHighlightLibrarySaysItCouldNotReadAndRetriesOnRequest) {
  const Article tides = pasted(QStringLiteral("潮汐的记录"), QStringLiteral("潮水每天涨落两次。"));
  highlight(tides, "潮水每天涨落两次");
  const auto rename = [this](const char* from, const char* to) {
    services().graph().database->dbWriter()->write([&](Connection& db) {
      db.execute(std::string("ALTER TABLE ") + from + " RENAME TO " + to);
    });
  };
  rename("highlights", "highlights_elsewhere");

  ASSERT_TRUE(click("highlightLibraryButton"));
  ASSERT_TRUE(waitUntil([&] { return shownItem("highlightLoadFailed") != nullptr; }));
  // A failure, not a library without highlights.
  EXPECT_EQ(shownItem("highlightEmptyState"), nullptr);

  rename("highlights_elsewhere", "highlights");
  ASSERT_TRUE(click("highlightRetry"));
  EXPECT_TRUE(waitUntil([&] { return shownItemWith("highlightRow", "excerpt", QStringLiteral("潮水每天涨落两次")); }));
  EXPECT_EQ(shownItem("highlightLoadFailed"), nullptr);
}

TEST_F(LibraryReads, AHandEditedRowIsOneUnreadableRowAndTheRestList) {
  const Article kept = pasted(QStringLiteral("留下的文章"), QStringLiteral("山路上的石阶有一千级。"));
  const Article edited = pasted(QStringLiteral("被改过的文章"), QStringLiteral("井水冬暖夏凉。"));
  ASSERT_TRUE(waitUntilShown(QString::fromStdString(edited.title)));
  services().graph().database->dbWriter()->write([&](Connection& db) {
    db.execute("UPDATE articles SET title = X'FFFE', topic = X'00' WHERE id = ?", {edited.id});
  });
  window().resize(900, 600);  // the smallest window
  root().library()->reload();
  ASSERT_TRUE(waitUntilShown(QStringLiteral("（无法读取的文章）")));
  EXPECT_TRUE(waitUntilShown(QString::fromStdString(kept.title)));
  EXPECT_EQ(shownItem("libraryEmptyState"), nullptr);
  EXPECT_FALSE(shownTitles().contains(QString::fromStdString(edited.title)));
}

}  // namespace
}  // namespace ls::test
