// Reading an article: the top bar's notes button and the focus round, completing the article,
// a link in the text, asking the AI again with the drawer open, a thought beside an excerpt, and
// long addresses and real pages that keep to the column's width.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QWheelEvent>

#include <filesystem>
#include <string>

#include "app/library/library_sidebar_model.h"
#include "app/onboarding/beta_onboarding_host.h"
#include "app/reader/reader_pane_model.h"
#include "app/services/service_graph.h"
#include "core/channel/distribution_channel.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/defaults/user_defaults.h"
#include "core/json/json.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "tests/journey/journey.h"
#include "tests/support/corpus_pages.h"

namespace ls::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kFirstPassage = "海边的人都知道，潮水一天涨两次、落两次，每天比前一天晚大约五十分钟。";
constexpr const char* kSecondPassage = "潮汐的起落和月亮的位置有关，初一和十五前后的大潮最大。";

// A pasted article, long enough to read as a whole one, cleaned as every import cleans it.
Article importTides(AppServices& services, const QString& title, const QString& extra = {}) {
  return runTask(services.importPastedHtml(
      title,
      QStringLiteral("<p>%1渔民按潮水出海，赶海的人按潮水下滩，谁也不会在涨潮时走到礁石外面去。</p>"
                     "<p>%2上弦和下弦时的小潮最小，这是祖辈传下来的经验。%3</p>"
                     "<p>退潮以后，滩涂上露出成片的泥沙和礁石，螃蟹、海螺和蛏子都藏在里面。老人们说，赶海要看准时辰，"
                     "潮水回头的时候千万不能贪心，宁可少捡几只，也要早点上岸。外地来的游客常常忘了这一条，"
                     "每年夏天都有人被涨上来的海水困在礁石上，等着渔船去接。</p>")
          .arg(QString::fromUtf8(kFirstPassage), QString::fromUtf8(kSecondPassage), extra),
      QString()));
}

// A reader past the one-time note that follows a first completed article, which would cover the
// window.
class ReaderJourney : public Journey {
 protected:
  void SetUp() override {
    UserDefaults::shared(std::string(DistributionChannel::current().bundleIdentifier()))
        ->set(std::string(BetaOnboardingHost::nudgeShownKey), Json(true));
    Journey::SetUp();
  }
};

QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

TEST_F(ReaderJourney, TheNotesButtonOpensTheDrawerOnItsLastTabAndClosingItLetsAFocusRoundFail) {
  const Article article = importTides(services(), QStringLiteral("潮汐的道理"));
  ASSERT_TRUE(openArticle(article));

  ASSERT_TRUE(click("readerNotesButton"));
  ASSERT_TRUE(waitUntil([&] { return shownItem("notesDrawerSheet") != nullptr; }));
  EXPECT_EQ(textOf(shownItem("notesTitle")), QStringLiteral("笔记"));
  EXPECT_EQ(textOf(shownItem("notesSubtitle")), QStringLiteral("潮汐的道理"));
  ASSERT_TRUE(click("notesHighlightsTab"));
  ASSERT_TRUE(click("notesCloseButton"));
  ASSERT_TRUE(waitUntil([&] { return shownItem("notesDrawerSheet") == nullptr; }));

  // The shortcut, like the button, opens the drawer on the tab it was left on.
  QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return shownItem("notesDrawerSheet") != nullptr; }));
  EXPECT_EQ(textOf(shownItem("notesTitle")), QStringLiteral("摘抄"));
  ASSERT_TRUE(click("notesCloseButton"));
  ASSERT_TRUE(waitUntil([&] { return shownItem("notesDrawerSheet") == nullptr; }));
  ASSERT_TRUE(click("readerNotesButton"));
  ASSERT_TRUE(waitUntil([&] { return shownItem("notesDrawerSheet") != nullptr; }));
  EXPECT_EQ(textOf(shownItem("notesTitle")), QStringLiteral("摘抄"));
  ASSERT_TRUE(click("notesCloseButton"));
  ASSERT_TRUE(waitUntil([&] { return shownItem("notesDrawerSheet") == nullptr; }));

  // With the drawer gone nothing of the app stands in front: leaving full screen ends the round.
  ASSERT_TRUE(click("growthPointButton"));
  ASSERT_TRUE(waitUntil([&] { return window().windowStates().testFlag(Qt::WindowFullScreen); }));
  window().showNormal();
  EXPECT_TRUE(waitUntil([&] {
    QQuickItem* growth = shownItem("growthPointButton");
    return growth && growth->property("help").toString() == QStringLiteral("有未揭晓的相遇，点击看看");
  }));
}

TEST_F(ReaderJourney, CompletingAnArticleShowsTheCelebrationBannerThatLeadsToTheNextOne) {
  const Article first = importTides(services(), QStringLiteral("潮汐的道理"));
  const Article second = importTides(services(), QStringLiteral("赶海的时辰"));
  ASSERT_TRUE(openArticle(first));

  ASSERT_TRUE(click("readerCompleteButton"));
  ASSERT_TRUE(waitUntil([&] { return shownItem("readerCompletionBanner") != nullptr; }));
  EXPECT_EQ(textOf(shownItem("celebrationMessage")), QStringLiteral("读毕"));
  QQuickItem* next = shownItem("nextArticleButton");
  QQuickItem* back = shownItem("returnToListButton");
  ASSERT_NE(next, nullptr);
  ASSERT_NE(back, nullptr);
  // Laid out in the frames after the banner shows.
  EXPECT_TRUE(waitUntil([&] { return next->mapToScene({0, 0}).x() < back->mapToScene({0, 0}).x(); }))
      << next->mapToScene({0, 0}).x() << " " << back->mapToScene({0, 0}).x();

  ASSERT_TRUE(click("nextArticleButton"));
  EXPECT_TRUE(waitUntil([&] { return root().reader()->title() == QString::fromStdString(second.title); }));
  EXPECT_TRUE(waitUntil([&] { return shownItem("readerCompletionBanner") == nullptr; }));
}

// The store refuses the completion (as a full disk does): at the smallest window the reader says
// so over the page, the article stays in the inbox, and once the store takes writes again the
// next click completes it.
TEST_F(ReaderJourney, ACompletionTheStoreRefusesIsSaidSoAndTheNextClickCompletes) {
  window().resize(900, 600);
  ASSERT_TRUE(waitUntil([this] { return window().width() == 900 && window().height() == 600; }));
  const Article article = importTides(services(), QStringLiteral("潮汐的道理"));
  ASSERT_TRUE(openArticle(article));
  const auto refuse = [this](bool refusing) {
    services().graph().database->dbWriter()->writeWithoutTransaction([refusing](Connection& db) {
      db.executeScript(refusing ? "CREATE TRIGGER refuse_completion BEFORE UPDATE OF completed_at ON articles"
                                  " BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                                : "DROP TRIGGER refuse_completion;");
    });
  };
  refuse(true);
  ASSERT_TRUE(click("readerCompleteButton"));
  QQuickItem* banner = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (banner = shownItem("readerSaveFeedback")) != nullptr; }));
  EXPECT_EQ(banner->property("message").toString(), QStringLiteral("没有标为读完：数据库读写失败。"));
  EXPECT_TRUE(banner->property("warning").toBool());
  QQuickItem* page = shownItem("readerColumn");
  ASSERT_NE(page, nullptr);
  const auto rectOf = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
  // Laid out in the frames after it shows.
  EXPECT_TRUE(waitUntil([&] { return banner->width() > 0 && rectOf(page).contains(rectOf(banner)); }))
      << rectOf(banner).x() << "," << rectOf(banner).y() << " " << banner->width() << "×" << banner->height() << " in "
      << rectOf(page).x() << "," << rectOf(page).y() << " " << page->width() << "×" << page->height();
  EXPECT_EQ(shownItem("readerCompletionBanner"), nullptr);
  EXPECT_EQ(root().library()->inboxCount(), 1);

  refuse(false);
  ASSERT_TRUE(click("readerCompleteButton"));
  EXPECT_TRUE(waitUntil([&] { return shownItem("readerCompletionBanner") != nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return root().library()->inboxCount() == 0; }));
}

TEST_F(ReaderJourney, AClickedLinkOpensInTheBrowserAndAScriptedNavigationOpensNothing) {
  BrowserRequests browser;
  const Article article = importTides(
      services(), QStringLiteral("潮汐的道理"),
      QStringLiteral("详见<a href=\"https://tides.example.com/table\">潮汐表</a>。"));
  EXPECT_THAT(article.contentHtml, HasSubstr("target=\"_blank\""));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(waitUntilPageShown());
  const QString shown = evaluateInPage(QStringLiteral("location.href")).toString();

  // Nobody clicked: a script taking the page elsewhere, or clicking the link itself.
  evaluateInPage(QStringLiteral("location.href = 'https://elsewhere.example.com/'; true"));
  evaluateInPage(QStringLiteral("document.querySelector('a').click(); true"));
  EXPECT_EQ(evaluateInPage(QStringLiteral("location.href")).toString(), shown);

  ASSERT_TRUE(clickInPage(QStringLiteral("a")));
  ASSERT_TRUE(waitUntil([&] { return !browser.opened.empty(); }));
  EXPECT_EQ(evaluateInPage(QStringLiteral("location.href")).toString(), shown);
  EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://tides.example.com/table"))});
}

TEST_F(ReaderJourney, AskingAgainWithTheDrawerOpenAsksWithoutTheEarlierSelection) {
  LoopbackAiServer provider;
  useOwnAiProvider(provider, {"和月亮有关。"});

  const Article article = importTides(services(), QStringLiteral("潮汐的道理"));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(waitUntilPageShown());
  const QString passage = QString::fromUtf8(kFirstPassage);
  ASSERT_TRUE(selectInPage(passage));
  ASSERT_TRUE(click("askAiButton"));
  ASSERT_TRUE(waitUntil([&] { return textOf(shownItem("askAiSelectedContext")) == passage; }));
  // Sent once the drawer has found the provider ready, as its button shows.
  const auto ask = [&](const QString& question) {
    const std::size_t before = provider.seen().size();
    return type("questionField", question) && waitUntil([&] {
             QQuickItem* send = shownItem("sendButton");
             return send && send->isEnabled();
           }) &&
           click("sendButton") && waitUntil([&] { return provider.seen().size() == before + 1; });
  };
  ASSERT_TRUE(ask(QStringLiteral("这段说的是什么？")));
  // The prompt's section of the chosen text, as the request's JSON carries it.
  const std::string chosen = "## 读者选中的文字\\n";
  EXPECT_THAT(provider.seen().back().body, HasSubstr(chosen + kFirstPassage));

  // Asked again with nothing selected, the drawer is about the whole article.
  QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(ask(QStringLiteral("全文讲了什么？")));
  EXPECT_THAT(provider.seen().back().body, HasSubstr("全文讲了什么"));
  EXPECT_THAT(provider.seen().back().body, Not(HasSubstr(chosen)));
}

TEST_F(ReaderJourney, SavingTheExcerptWhileWritingAThoughtKeepsTheThoughtForItsOwnSave) {
  const Article article = importTides(services(), QStringLiteral("潮汐的道理"));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(waitUntilPageShown());
  const QString passage = QString::fromUtf8(kFirstPassage);
  ASSERT_TRUE(selectInPage(passage));

  ASSERT_TRUE(click("writeThoughtButton"));
  ASSERT_TRUE(type("thoughtField", QStringLiteral("和月亮有关")));
  const auto stored = [&] { return services().graph().highlights->list(article.id); };
  ASSERT_TRUE(click("saveHighlightButton"));
  ASSERT_TRUE(waitUntil([&] { return stored().size() == 1; }));
  EXPECT_EQ(stored()[0].excerpt, passage.toStdString());
  EXPECT_EQ(stored()[0].note, "");
  ASSERT_NE(shownItem("thoughtRow"), nullptr);
  EXPECT_EQ(textOf(shownItem("thoughtField")), QStringLiteral("和月亮有关"));

  ASSERT_TRUE(click("saveThoughtButton"));
  ASSERT_TRUE(waitUntil([&] { return stored().size() == 2; }));
  EXPECT_EQ(stored()[1].excerpt, passage.toStdString());
  EXPECT_EQ(stored()[1].note, "和月亮有关");
  EXPECT_TRUE(waitUntil([&] { return shownItem("aiSelectionBubble") == nullptr; }));
}

// An English article whose translation has arrived: each segment of the toggle shows the page
// that way, and the choice holds for the next English article too.
TEST_F(ReaderJourney, TheTranslationSegmentsShowTheOriginalTheTranslationOrBoth) {
  const auto english = [&](const QString& title) {
    const Article article = runTask(services().importPastedHtml(
        title,
        QStringLiteral("<p>The tide comes in twice a day and goes out twice, about fifty minutes later each "
                       "day than the day before.</p><p>Fishermen set out by the tide, and nobody walks past the "
                       "rocks while the water is rising.</p>"),
        QString()));
    services().graph().articles->updateTranslation(
        article.id, "潮汐", "<p>潮水一天涨两次、落两次。</p><p>渔民按潮水出海。</p>", "en");
    return *services().graph().articles->get(article.id);
  };
  const Article first = english(QStringLiteral("Tides"));
  const Article second = english(QStringLiteral("More tides"));
  ASSERT_TRUE(openArticle(first));
  ASSERT_TRUE(waitUntilPageShown());
  const auto pageText = [&] { return evaluateInPage(QStringLiteral("document.body ? document.body.innerText : ''")).toString(); };
  const auto shows = [&](bool original, bool translation) {
    return waitUntil([&] {
      const QString text = pageText();
      return text.contains(QStringLiteral("Fishermen set out")) == original &&
             text.contains(QStringLiteral("渔民按潮水出海")) == translation;
    });
  };
  ASSERT_NE(restingItem("translationSegment0"), nullptr);
  EXPECT_TRUE(shownItem("translationSegment0")->property("checked").toBool());
  EXPECT_TRUE(shows(true, false));

  ASSERT_TRUE(click("translationSegment1"));
  EXPECT_TRUE(shows(false, true));
  EXPECT_TRUE(shownItem("translationSegment1")->property("checked").toBool());
  EXPECT_FALSE(shownItem("translationSegment0")->property("checked").toBool());

  ASSERT_TRUE(click("translationSegment2"));
  EXPECT_TRUE(shows(true, true));

  ASSERT_TRUE(openArticle(second));
  ASSERT_TRUE(waitUntilPageShown());
  EXPECT_TRUE(shows(true, true));
  EXPECT_TRUE(shownItem("translationSegment2")->property("checked").toBool());
  ASSERT_TRUE(click("translationSegment0"));
  EXPECT_TRUE(shows(true, false));
}

// Counts the wheel turns that reach any of the items it watches.
class WheelCounter : public QObject {
 public:
  void watch(QQuickItem* item) {
    item->installEventFilter(this);
    for (QQuickItem* child : item->childItems()) watch(child);
  }
  int turns = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Wheel) ++turns;
    return false;
  }
};

// The Ask-AI drawer lies over the article: the wheel over it, at the end of its transcript or on a
// blank spot, never scrolls the article beneath; beside it the wheel still scrolls the article.
TEST_F(ReaderJourney, TheWheelOverTheAskAiDrawerNeverReachesTheArticle) {
  const Article article = importTides(services(), QStringLiteral("潮汐的道理"));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(waitUntilPageShown());
  ASSERT_TRUE(click("readerAskAiButton"));
  QQuickItem* drawer = restingItem("askAiColumn");
  ASSERT_NE(drawer, nullptr);
  WheelCounter page;
  page.watch(shownItem("readerPage"));
  const auto turnWheelAt = [&](QPointF at) {
    QWheelEvent wheel(at, window().mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window(), &wheel);
  };
  for (const QPointF at : {drawer->mapToScene(QPointF(drawer->width() / 2, drawer->height() / 2)),
                           drawer->mapToScene(QPointF(drawer->width() / 2, drawer->height() - 4)),
                           drawer->mapToScene(QPointF(drawer->width() / 2, 4))}) {
    turnWheelAt(at);
  }
  EXPECT_EQ(page.turns, 0) << "the wheel over the drawer reached the article";
  turnWheelAt(drawer->mapToScene(QPointF(-40, drawer->height() / 2)));
  EXPECT_EQ(page.turns, 1) << "the wheel beside the drawer no longer reaches the article";
}

// The article page draws Latin text in a Latin face, so an apostrophe is as narrow as Latin draws
// it, while Chinese punctuation keeps its full width.
TEST_F(ReaderJourney, ThePageDrawsLatinPunctuationNarrowAndChinesePunctuationFull) {
  const Article article = importTides(services(), QStringLiteral("潮汐的道理"), QStringLiteral("New Zealand’s tides."));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(waitUntilPageShown());
  // The width of a mark in the article's text, in ems of its font.
  const auto ems = [&](const QString& mark) {
    return evaluateInPage(QStringLiteral("(function (mark) { var s = document.createElement('span');"
                                         " s.textContent = mark; document.querySelector('.text-reader p').appendChild(s);"
                                         " var w = s.getBoundingClientRect().width / parseFloat(getComputedStyle(s).fontSize);"
                                         " s.remove(); return w; })(%1)")
                              .arg(QString::fromUtf8(Json(mark.toStdString()).dump())))
        .toDouble();
  };
  EXPECT_LT(ems(QStringLiteral("’")), 0.5) << "the apostrophe is drawn full-width";
  EXPECT_GT(ems(QStringLiteral("，")), 0.9) << "Chinese punctuation lost its width";
}

// Real articles print addresses and long words in their text: the column breaks them at its edge,
// and only a code block scrolls sideways, within itself.
TEST_F(ReaderJourney, ALongAddressInTheTextBreaksInsteadOfWideningThePage) {
  const QString address = QStringLiteral("https://www.example.com/a/very/long/address/without/any/spaces/at/all/"
                                         "that/goes/on/and/on/and/on/and/on/and/on/and/on/forever?with=a&query=too");
  const Article article = importTides(
      services(), QStringLiteral("潮汐表的出处"),
      QStringLiteral("潮汐表见 %1 。</p><p><a href=\"%1\">%1</a></p><pre><code>%1%1</code></pre><p>").arg(address));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(waitUntilPageShown());
  ASSERT_TRUE(evaluateInPage(QStringLiteral("document.body.textContent.indexOf('forever?with=a') >= 0")).toBool());
  EXPECT_LE(evaluateInPage(QStringLiteral("document.scrollingElement.scrollWidth")).toInt(),
            evaluateInPage(QStringLiteral("document.scrollingElement.clientWidth")).toInt());
  EXPECT_TRUE(evaluateInPage(QStringLiteral("(function () { var pre = document.querySelector('pre');"
                                            " return !!pre && pre.scrollWidth > pre.clientWidth; })()"))
                  .toBool())
      << "the code block keeps its lines whole";
}

// Real pages, kept whole: their stand-ins for frames and widgets are links whose text is a long
// address, Chinese ad slots among them; each stays within the column.
TEST_F(ReaderJourney, RealPagesKeepTheReadersWidth) {
  for (const char* name : {"gmw", "nytimes-1", "yahoo-3", "heise"}) {
    const std::filesystem::path path = corpusDir() / "web-pages" / (std::string(name) + ".html");
    LS_REQUIRE_CORPUS_FILE(std::filesystem::exists(path), path.string());
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Article article = runTask(services().importPastedHtml(
        QString::fromUtf8(name), QString::fromUtf8(file.readAll()), QStringLiteral("https://news.example.org/a")));
    ASSERT_TRUE(openArticle(article)) << name;
    ASSERT_TRUE(waitUntilPageShown()) << name;
    EXPECT_LE(evaluateInPage(QStringLiteral("document.scrollingElement.scrollWidth")).toInt(),
              evaluateInPage(QStringLiteral("document.scrollingElement.clientWidth")).toInt())
        << name;
  }
}

// The page talks to the app over one channel: a selection arrives, and reports still on their way
// when the next article opens reach no other page's channel, so no script fails.
TEST_F(ReaderJourney, ThePageReportsOverOneChannelWithoutAScriptError) {
  LoggedLines log;
  const Article first = importTides(services(), QStringLiteral("潮汐的道理"));
  const Article second = importTides(services(), QStringLiteral("赶海的时辰"));
  ASSERT_TRUE(openArticle(first));
  ASSERT_TRUE(waitUntilPageShown());
  ASSERT_TRUE(selectInPage(QString::fromUtf8(kFirstPassage)));
  // Reports sent without pause while the reader moves on.
  evaluateInPage(QStringLiteral(
      "setInterval(function () { for (var i = 0; i < 20; i++)"
      " window.webkit.messageHandlers.larkspanScrollPosition.postMessage({pct: 0}); }, 1); true"));
  ASSERT_TRUE(openArticle(second));
  ASSERT_TRUE(waitUntilPageShown());
  ASSERT_TRUE(selectInPage(QString::fromUtf8(kSecondPassage)));
  EXPECT_EQ(evaluateInPage(QStringLiteral("typeof window.webkit.messageHandlers.larkspanSelection.postMessage")),
            QStringLiteral("function"));
  const QStringList failures = log.containing({QStringLiteral("Uncaught"), QStringLiteral("execCallbacks")});
  EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace ls::test
