// A new user's first start: the onboarding opens over an empty library, its sample page creates
// the samples, and the library shows them at once as complete articles, also in the diagnostic
// report the tour's last page offers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

#include "app/onboarding/beta_sample_content_seeder.h"
#include "tests/journey/journey.h"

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

}  // namespace
}  // namespace ls::test
