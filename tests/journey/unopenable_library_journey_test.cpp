// A library the app cannot open: the window says so with SQLite's reason, however long the reason
// is (a statement that fails quotes its whole SQL), at the smallest window too; the headline shows
// at the top, the reason scrolls by wheel and by keys, and the file is left as it was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <string>

#include "app/services/app_services.h"
#include "app/shell/larkspan_application.h"
#include "app/shell/program_entry.h"
#include "core/db/connection.h"
#include "tests/journey/journey.h"
#include "tests/support/test_paths.h"

namespace ls::test {
namespace {

class UnopenableLibraryJourney : public Journey {
 protected:
  // A library file that another program made, whose table of articles is not the app's.
  void SetUp() override {
    {
      Connection db(AppServices::defaultDatabasePath());
      db.execute("CREATE TABLE articles (id INTEGER PRIMARY KEY, body TEXT)");
      db.execute("INSERT INTO articles (body) VALUES ('kept')");
    }
    LarkspanApplication::Environment environment;
    environment.bundle = bundleContentsDir().parent_path();
    app_ = std::make_unique<LarkspanApplication>(environment);
    ASSERT_NE(app_->window(), nullptr);
    ASSERT_EQ(app_->services(), nullptr);
    app_->window()->resize(900, 600);
    app_->window()->requestActivate();
    ASSERT_TRUE(waitUntil([this] {
      return mainWindowContentShown(window()) && window().width() == 900 && window().height() == 600 &&
             window().isActive() && shownItem("launchText");
    }));
  }

  QRectF inWindow(const char* name) const {
    const QQuickItem* shown = shownItem(name);
    return shown ? shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height())) : QRectF();
  }
  qreal scrolled() const { return item("launchScroll")->property("contentItem").value<QQuickItem*>()->property("contentY").toReal(); }
};

TEST_F(UnopenableLibraryJourney, TheHeadlineShowsAtTheTopAndTheLongReasonScrolls) {
  EXPECT_EQ(shownItem("launchHeadline")->property("text").toString(), QStringLiteral("数据库初始化失败"));
  const QString reason = shownItem("launchText")->property("text").toString();
  EXPECT_TRUE(reason.contains(QStringLiteral("table articles already exists"))) << reason.toStdString();
  const QRectF headline = inWindow("launchHeadline");
  const QRectF text = inWindow("launchText");
  EXPECT_GE(headline.top(), 0);
  EXPECT_LT(headline.bottom(), window().height());
  EXPECT_GT(text.top(), headline.bottom());
  EXPECT_LE(text.right(), window().width());
  EXPECT_GT(text.height(), window().height()) << "the reason fits: the journey shows nothing";
  ASSERT_NE(item("launchScroll"), nullptr);
  EXPECT_EQ(scrolled(), 0);

  // The keys scroll it, as far as its end and back.
  press(Qt::Key_PageDown);
  EXPECT_TRUE(waitUntil([this] { return scrolled() > 0; }));
  press(Qt::Key_End);
  QQuickItem* flick = item("launchScroll")->property("contentItem").value<QQuickItem*>();
  EXPECT_TRUE(waitUntil([&] {
    return scrolled() > 0 && scrolled() == flick->property("contentHeight").toReal() - flick->height();
  }));
  EXPECT_LE(inWindow("launchText").bottom(), window().height() + 1);
  press(Qt::Key_Home);
  EXPECT_TRUE(waitUntil([this] { return scrolled() == 0; }));

  // And the wheel.
  const QPoint centre(window().width() / 2, window().height() / 2);
  QWheelEvent wheel(centre, window().mapToGlobal(centre), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&window(), &wheel);
  EXPECT_TRUE(waitUntil([this] { return scrolled() > 0; }));

  // Nothing of the file was changed or dropped.
  app_.reset();
  Connection db(AppServices::defaultDatabasePath());
  EXPECT_EQ(db.fetchScalar<std::string>("SELECT body FROM articles").value_or(""), "kept");
}

}  // namespace
}  // namespace ls::test
