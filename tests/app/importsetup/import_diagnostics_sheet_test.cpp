// The import record panel inside the sheet card the reader shows it in: its height follows its
// content so that the card scrolls a long log, and a failed read shows its error with a retry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

#include <memory>
#include <mutex>
#include <stdexcept>

#include <sqlite3.h>

#include "app/importsetup/import_diagnostics_model.h"
#include "core/db/database_error.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

// A source whose outcome the test sets: with failure set the read throws, otherwise it returns
// snapshot. Both are read under the mutex, so a test can swap them between reads while the model
// is alive.
class Log final : public ImportDiagnosticsSource {
 public:
  ImportDiagnosticsSnapshot load(std::int64_t, Timestamp) override {
    std::lock_guard lock(mutex);
    // Carries an English message and the SQL text on purpose, so that the failure test can show
    // neither of them reaches the user.
    if (failure) throw DatabaseError(SQLITE_BUSY, *failure, "SELECT * FROM import_attempts");
    return snapshot;
  }
  std::pair<std::string, std::int64_t> timingCalibration() override { return {"", 0}; }

  std::mutex mutex;
  std::optional<std::string> failure;
  ImportDiagnosticsSnapshot snapshot;
};

// Builds count sites with three attempts each, all successful, so the cards and the rows agree: 40
// sites give 120 attempts, 120 ok and a rate of 1.0.
ImportDiagnosticsSnapshot withDomains(int count) {
  std::vector<DomainCaptureStat> stats;
  for (int i = 0; i < count; ++i) {
    DomainCaptureStat stat;
    stat.domain = "site" + std::to_string(i) + ".example.com";
    stat.total = stat.okCount = 3;
    stats.push_back(stat);
  }
  ImportDiagnosticsSnapshot snapshot;
  snapshot.cards = {3 * count, 3 * count, 0, 0, 0, 1.0};
  snapshot.domainRows = ImportDiagnosticsPresentation::domainRows(stats);
  return snapshot;
}

// The view gets a width from the sheet but no height, which leaves it at its implicit height and
// makes the card responsible for scrolling.
const char* kReaderSheet = R"(
import QtQuick
import Tindrel.Shell
import Tindrel.ImportSetup
Item {
    id: scene
    required property var diagnostics
    LSSheet {
        anchors.fill: parent
        title: "导入记录"
        ImportDiagnosticsView {
            objectName: "diagnosticsView"
            width: parent.width
            diagnostics: scene.diagnostics
        }
    }
}
)";

// A host that gives the panel a fixed height.
const char* kFixedHost = R"(
import QtQuick
import Tindrel.ImportSetup
Item {
    id: scene
    required property var diagnostics
    ImportDiagnosticsView {
        objectName: "diagnosticsView"
        width: 560
        height: 300
        diagnostics: scene.diagnostics
    }
}
)";

// The window is 760 by 800; the 800 comes back in the height limits the tests check.
class ImportDiagnosticsSheetTest : public ::testing::Test, public test::QmlViewFixture {
 protected:
  ImportDiagnosticsSheetTest() : QmlViewFixture(QStringLiteral("ImportSetup"), {760, 800}) {}

  // Returns once the first read has ended, whether loaded or failed. The extra round of events
  // lets bindings and layout catch up with the new state before sizes are measured.
  void showInSheet(ImportDiagnosticsModel& model, const char* scene = kReaderSheet) {
    ASSERT_TRUE(loadSource(scene, QUrl(QStringLiteral("qrc:/tests/ReaderSheet.qml")),
                           {{"diagnostics", QVariant::fromValue<QObject*>(&model)}}));
    test::processEventsUntil([&] { return model.state() != QStringLiteral("loading"); });
    QCoreApplication::processEvents();
  }
  QQuickItem* item(const char* name) { return find(name); }

  std::shared_ptr<Log> log = std::make_shared<Log>();
};

// Uses one model for both halves, so the second half also shows that the view grows when a later
// read brings more rows.
TEST_F(ImportDiagnosticsSheetTest, TheCardFitsAShortLogAndScrollsALongOne) {
  ImportDiagnosticsModel model(log, [](const std::string&) {});
  log->snapshot = withDomains(1);
  showInSheet(model);
  auto* view = item("diagnosticsView");
  auto* card = item("sheetCard");
  ASSERT_TRUE(view && card);
  EXPECT_GT(view->height(), 200);
  // Nothing outside sets the height here, so it has to equal what the content asks for.
  EXPECT_EQ(view->height(), view->implicitHeight());
  EXPECT_GE(card->height(), view->height());  // all of it shows, below the title
  // 70% of the window is 560; a log with one site has to stay under that.
  EXPECT_LT(card->height(), 800 * 0.7);

  log->snapshot = withDomains(40);
  model.load();
  // The count going from 1 to 40 shows that the second read has arrived.
  test::processEventsUntil([&] { return model.domainRows().size() == 40; });
  QCoreApplication::processEvents();
  EXPECT_GT(view->height(), 800);
  EXPECT_LT(card->height(), view->height());  // the card keeps its cap and scrolls the rest
  EXPECT_FALSE(item("diagnosticsScroller")->property("interactive").toBool());  // only the card scrolls
  // The limit is 560 plus 60 of slack, so 620 of the 800 at most.
  EXPECT_LE(card->height(), 800 * 0.7 + 60);
  root.reset();  // the view goes before its model
}

// The reverse of the sheet: the view may not grow past the 300 its host gives it, so its own
// scroller has to take the drag, or the rows below the edge could not be reached.
TEST_F(ImportDiagnosticsSheetTest, AHostThatFixesTheHeightGetsTheRecordsScrollingInside) {
  ImportDiagnosticsModel model(log, [](const std::string&) {});
  log->snapshot = withDomains(20);
  showInSheet(model, kFixedHost);
  auto* scroller = item("diagnosticsScroller");
  ASSERT_TRUE(scroller);
  EXPECT_EQ(scroller->height(), 300);
  EXPECT_GT(scroller->property("contentHeight").toDouble(), 300);
  EXPECT_TRUE(scroller->property("interactive").toBool());
  root.reset();
}

TEST_F(ImportDiagnosticsSheetTest, AFailedReadShowsItsErrorAndTheRetryLoadsAgain) {
  ImportDiagnosticsModel model(log, [](const std::string&) {});
  // Set before the scene loads, so that the very first read meets it and there is no earlier
  // content to fall back on.
  log->failure = "database is locked";
  showInSheet(model);
  EXPECT_EQ(model.state(), "failed");
  ASSERT_TRUE(item("diagnosticsFailedState")->isVisible());
  EXPECT_FALSE(item("diagnosticsContent")->isVisible());
  // SQLite's English and the statement stay out of the interface.
  EXPECT_EQ(item("diagnosticsFailureText")->property("text"), "加载失败：数据库正忙，请稍后再试。");

  {
    // load takes the same mutex, so a read sees either the old failure or the new snapshot, never
    // the failure gone with the old rows still in place.
    std::lock_guard lock(log->mutex);
    log->failure.reset();
    log->snapshot = withDomains(2);
  }
  // Emits the button's own signal instead of calling model.load(), so the test fails if the button
  // is not wired to the model.
  QMetaObject::invokeMethod(item("diagnosticsRetryButton"), "clicked");
  test::processEventsUntil([&] { return model.state() == QStringLiteral("loaded"); });
  QCoreApplication::processEvents();
  EXPECT_FALSE(item("diagnosticsFailedState")->isVisible());
  EXPECT_TRUE(item("diagnosticsContent")->isVisible());
  // A successful read has to clear the earlier message as well as change the state.
  EXPECT_EQ(model.loadErrorText(), "");
  root.reset();
}

}  // namespace
}  // namespace ls
