// A new user's first start: the onboarding opens over an empty library and keeps the keyboard, its
// sample page creates the samples, and the library shows them at once as complete articles, also
// in the diagnostic report the tour's last page offers. The first start after an update over a
// library the previous version made: a window of its own says that the library is being updated,
// and how far.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickWindow>

#include <filesystem>
#include <string>

#include "app/library/library_sidebar_model.h"
#include "app/onboarding/beta_onboarding_state_machine.h"
#include "app/onboarding/beta_sample_content_seeder.h"
#include "app/services/service_locations.h"
#include "app/shell/library_update.h"
#include "core/channel/distribution_channel.h"
#include "core/db/database_pool.h"
#include "core/defaults/user_defaults.h"
#include "core/json/json.h"
#include "core/storage/database_schema.h"
#include "core/storage/dezav_idazirod.h"
#include "tests/journey/journey.h"
#include "tests/support/test_paths.h"

namespace ls::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

QString shownText(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

class FirstStart : public FirstStartJourney {
 protected:
  // Pages through the tour up to its sample page and waits until the samples are ready.
  void reachReadySamples() {
    ASSERT_NE(restingItem("onboardingCard"), nullptr) << "the tour does not open on a first start";
    for (int page = 0; page < 3; ++page) ASSERT_TRUE(click("primaryButton"));
    ASSERT_NE(restingItem("seedReady"), nullptr) << shownText(shownItem("seedError")).toStdString();
  }

  QStringList sampleTitles() const {
    QStringList titles;
    for (const auto& entry : BetaSampleContent::catalog()) titles << QString::fromUtf8(entry.title.data(), qsizetype(entry.title.size()));
    return titles;
  }
};

TEST_F(FirstStart, FirstStartJourneyTheSamplesShowInTheInboxAtOnceAsCompleteArticles) {
  reachReadySamples();
  // The preview beside the sample page promises as many samples as there are.
  ASSERT_EQ(BetaSampleContent::catalog().size(), 2u);
  EXPECT_EQ(shownText(shownItem("onboardingPreviewCaption")).toStdString(), "两篇示例文章已就绪，试试阅读、摘抄和问 AI。");

  ASSERT_TRUE(click("skipButton"));
  ASSERT_TRUE(waitUntil([this] { return shownItem("onboardingCard") == nullptr; }));
  for (const QString& title : sampleTitles()) EXPECT_TRUE(waitUntilShown(title)) << title.toStdString();
  EXPECT_EQ(shownItem("libraryEmptyState"), nullptr);
  EXPECT_EQ(shownItem("importBadge"), nullptr) << "a sample is marked as an incomplete import";

  // A sample's address holds its slug where a site would be: no row and no reader names it as a source.
  QStringList rowTexts;
  std::function<void(QQuickItem*)> read = [&](QQuickItem* from) {
    if (!from->isVisible()) return;
    rowTexts << from->property("text").toString();
    for (QQuickItem* child : from->childItems()) read(child);
  };
  read(shownItem("libraryList"));
  Article sample;
  sample.title = std::string(BetaSampleContent::catalog().front().title);
  ASSERT_TRUE(openArticle(sample));
  for (const auto& entry : BetaSampleContent::catalog()) {
    const QString slug = QString::fromUtf8(entry.slug.data(), qsizetype(entry.slug.size()));
    EXPECT_FALSE(rowTexts.join(QLatin1Char('\n')).contains(slug)) << entry.slug;
  }
  EXPECT_EQ(shownItem("readerSourceLink"), nullptr) << shownText(shownItem("readerSourceLink")).toStdString();
}

// The tour holds the keyboard while it covers the library: Tab walks its own buttons, and Space on
// 下一步 turns the page.
TEST_F(FirstStart, FirstStartJourneyTabStaysInTheTourAndSpaceTurnsItsPage) {
  QQuickItem* card = restingItem("onboardingCard");
  ASSERT_NE(card, nullptr) << "the tour does not open on a first start";
  const QStringList reached = tabWithin(window(), card, 6);
  const std::string walked = reached.join(" ").toStdString();
  ASSERT_FALSE(reached.last().startsWith("outside")) << "Tab went behind the tour: " << walked;
  EXPECT_TRUE(reached.contains("skipButton") && reached.contains("primaryButton")) << walked;
  const QString title = shownText(shownItem("onboardingTitle"));
  for (int tab = 0; window().activeFocusItem()->objectName() != "primaryButton" && tab < 6; ++tab) press(Qt::Key_Tab);
  ASSERT_EQ(window().activeFocusItem()->objectName(), "primaryButton");
  press(Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return shownText(shownItem("onboardingTitle")) != title; })) << "Space did not turn the page";
}

// Each page of the tour says to a screen reader what it shows.
TEST_F(FirstStart, FirstStartJourneyEveryPageOfTheTourIsHeard) {
  ASSERT_NE(restingItem("onboardingCard"), nullptr);
  QStringList pages;
  for (int page = 0; page < 6; ++page) {
    const QString title = shownText(shownItem("onboardingTitle"));
    pages << title;
    if (page == 3) {
      ASSERT_NE(restingItem("seedReady"), nullptr) << shownText(shownItem("seedError")).toStdString();
    }
    EXPECT_EQ(unheardTexts(window().contentItem()), "") << "on the page " << title.toStdString();
    if (page == 5) break;
    ASSERT_TRUE(click("primaryButton"));
    ASSERT_TRUE(waitUntil([&] { return shownText(shownItem("onboardingTitle")) != title; })) << title.toStdString();
  }
  EXPECT_EQ(pages.size(), 6) << pages.join(" | ").toStdString();
}

// Builds what the asynchronous loaders make in the smallest steps, one when the test asks: each
// moment of a view's building can be looked at.
class SteppedByTheTest final : public QQmlIncubationController {
 public:
  void step() { incubateFor(0); }
  bool building() const { return incubatingObjectCount() > 0; }
};

// The tour is built over frames when the menu reopens it: it shows only once it is complete, so
// that no half-made card shows or lets Tab behind it.
TEST_F(FirstStart, FirstStartJourneyTheReopenedTourShowsOnlyOnceItIsBuilt) {
  ASSERT_TRUE(click("skipButton"));
  ASSERT_TRUE(waitUntil([this] { return shownItem("onboardingCard") == nullptr; }));
  QObject* loader = item("onboardingHost")->findChild<QObject*>("hostedLoader");
  ASSERT_NE(loader, nullptr);
  QQmlEngine* engine = qmlEngine(&window());
  QQmlIncubationController* paced = engine->incubationController();
  SteppedByTheTest steps;
  engine->setIncubationController(&steps);
  QMetaObject::invokeMethod(window().findChild<QObject*>("reopenOnboardingAction"), "trigger");
  const bool started = waitUntil([&] { return steps.building(); }, 5000);
  int stepsTaken = 0;
  int shownHalfMade = 0;
  for (; started && steps.building() && stepsTaken < 100000; ++stepsTaken) {
    steps.step();
    QCoreApplication::processEvents();
    if (steps.building() && shownItem("onboardingCard")) ++shownHalfMade;
  }
  engine->setIncubationController(paced);
  ASSERT_TRUE(started) << "the menu did not reopen the tour";
  EXPECT_GT(stepsTaken, 1);
  EXPECT_EQ(shownHalfMade, 0) << "the card showed in " << shownHalfMade << " of the " << stepsTaken
                              << " steps of its building";
  QQuickItem* card = restingItem("onboardingCard");
  ASSERT_NE(card, nullptr);
  const QStringList reached = tabWithin(window(), card, 3);
  EXPECT_FALSE(reached.last().startsWith("outside")) << reached.join(" ").toStdString();
}

TEST_F(FirstStart, FirstStartJourneyTheDiagnosticReportCountsTheSamplesAsImported) {
  reachReadySamples();
  for (int page = 0; page < 2; ++page) ASSERT_TRUE(click("primaryButton"));
  ASSERT_TRUE(click("openFeedback"));
  ASSERT_TRUE(click("generateButton"));
  QString report;
  ASSERT_TRUE(waitUntil([&] {
    report = shownText(shownItem("reportText"));
    return report.contains(QStringLiteral("import_event_2"));
  }));
  EXPECT_EQ(report.count(QRegularExpression(QStringLiteral("import_event_\\d+: .* result=ok error=none"))), 2)
      << report.toStdString();
  EXPECT_THAT(report.toStdString(), Not(HasSubstr("system_diagnostic")));
  EXPECT_THAT(report.toStdString(), HasSubstr("failed_import_count: 0"));
}

// The library update's window, watched from the moment it shows: what it says then and each
// progress line it shows afterwards.
class UpdateWindowWatch : public QObject {
 public:
  UpdateWindowWatch() { QCoreApplication::instance()->installEventFilter(this); }
  ~UpdateWindowWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

  bool closeAtOnce = false;
  bool shown = false;
  QString headline;
  QString explanation;
  QStringList progress;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (event->type() != QEvent::Show || !window || window->objectName() != "libraryUpdateWindow" || shown)
      return false;
    shown = true;
    // Read as each progress shows: the texts follow the model's bindings, which see each change
    // before this does.
    auto* model = qobject_cast<LibraryUpdateModel*>(window->property("update").value<QObject*>());
    if (!model) return false;
    connect(model, &LibraryUpdateModel::progressChanged, this, [this, window] {
      const auto text = [window](const char* name) {
        auto* item = window->findChild<QQuickItem*>(QString::fromUtf8(name));
        return item && item->isVisible() ? item->property("text").toString() : QString();
      };
      headline = text("libraryUpdateHeadline");
      explanation = text("libraryUpdateExplanation");
      if (progress.isEmpty() || progress.back() != text("libraryUpdateProgressText"))
        progress << text("libraryUpdateProgressText");
    });
    if (closeAtOnce) window->close();
    return false;
  }
};

class StartAfterAnUpdate : public Journey {
 protected:
  void SetUp() override {
    UserDefaults::shared(std::string(DistributionChannel::current().bundleIdentifier()))
        ->set(BetaOnboardingStateMachine::statusKey, Json("completed"));
    // The library the previous version left: its last migration the one before the rebuild.
    DatabasePool pool(ServiceLocations::defaultDatabasePath());
    pool.writeWithoutTransaction([](Connection& db) { db.execute("PRAGMA journal_mode = WAL"); });
    makeDatabaseMigrator().migrate(pool, kDatabaseMigrationNames[13]);
    std::string body;
    while (body.size() < 20000) body += "潮水每天涨落两次，渔民按潮水出海。";
    pool.write([&](Connection& db) {
      for (int i = 1; i <= kArticles; ++i)
        db.execute("INSERT INTO articles (title, kind, content, content_html, created_at, updated_at, relevance_score,"
                   " value_score) VALUES (?, 'text', ?, ?, '2024-05-01T08:00:00Z', '2024-05-01T08:00:00Z', 90, 90)",
                   {"潮汐笔记 " + std::to_string(i), body, "<p>" + body + "</p>"});
    });
  }
  static constexpr int kArticles = 70;
};

TEST_F(StartAfterAnUpdate, FirstStartJourneyAnUpdatedLibrarySaysSoInAWindowOfItsOwnThenOpens) {
  UpdateWindowWatch watch;
  launch();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(watch.shown) << "the update went by without a word";
  EXPECT_EQ(watch.headline.toStdString(), "正在更新资料库");
  EXPECT_TRUE(watch.explanation.contains(QStringLiteral("请不要关闭"))) << watch.explanation.toStdString();
  EXPECT_EQ(watch.progress.front().toStdString(), "已整理 0 / 70 篇");
  EXPECT_EQ(watch.progress.back().toStdString(), "已整理 70 / 70 篇") << watch.progress.join(" | ").toStdString();
  // Then the library, whole, in the main window, and the update window gone.
  EXPECT_TRUE(waitUntilShown(QStringLiteral("潮汐笔记 70")));
  EXPECT_EQ(root().library()->inboxCount(), kArticles);
  EXPECT_FALSE(DezavIdazirod::updateDue(ServiceLocations::defaultDatabasePath()));
  for (QWindow* window : QGuiApplication::topLevelWindows())
    EXPECT_FALSE(window->objectName() == "libraryUpdateWindow" && window->isVisible());
}

// The user closes the update's window: the app quits, the library as it was, to be updated next time.
TEST_F(StartAfterAnUpdate, FirstStartJourneyClosingTheUpdateWindowQuitsAndLeavesTheLibraryAsItWas) {
  UpdateWindowWatch watch;
  watch.closeAtOnce = true;
  LarkspanApplication::Environment environment;
  environment.bundle = bundleContentsDir().parent_path();
  app_ = std::make_unique<LarkspanApplication>(environment);
  EXPECT_TRUE(watch.shown);
  EXPECT_TRUE(app_->quitDuringUpdate());
  EXPECT_EQ(app_->window(), nullptr);
  app_.reset();
  EXPECT_TRUE(DezavIdazirod::updateDue(ServiceLocations::defaultDatabasePath()));
  DatabasePool pool(ServiceLocations::defaultDatabasePath());
  EXPECT_EQ(pool.read([](Connection& db) { return db.fetchScalar<std::int64_t>("SELECT count(*) FROM articles"); }),
            kArticles);
}

}  // namespace
}  // namespace ls::test
