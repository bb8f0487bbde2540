// The diagnostic report saved as a file: Qt's own save dialog speaks Chinese, proposes a file named
// after the app in the user's documents folder, keeps the keyboard while it shows, and its button
// saves, asking first where a file is there; the report's card keeps the keyboard.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "tests/journey/journey.h"

namespace ls::test {
namespace {

// The item that shows the file dialog of Qt Quick's own making (a popup) an item is part of.
QQuickItem* fileDialogOf(QQuickItem* inside) {
  for (QQuickItem* item = inside; item; item = item->parentItem()) {
    if (item->parent() && item->parent()->inherits("QQuickFileDialogImpl")) return item;
  }
  return nullptr;
}

// Texts the dialog's labels and buttons show.
QStringList shownTexts(QQuickItem* from) {
  QStringList texts;
  if (!from->isVisible()) return texts;
  const QString text = from->property("text").toString();
  if (!text.isEmpty()) texts << text;
  for (QQuickItem* child : from->childItems()) texts << shownTexts(child);
  return texts;
}

// The showing button of that text within the item.
QQuickItem* buttonShowing(QQuickItem* from, const QString& text) {
  if (!from->isVisible()) return nullptr;
  if (from->inherits("QQuickAbstractButton") && from->property("text").toString() == text) return from;
  for (QQuickItem* child : from->childItems())
    if (QQuickItem* found = buttonShowing(child, text)) return found;
  return nullptr;
}

QByteArray reportFileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(Journey, DiagnosticReportJourneyTheSaveDialogSpeaksChineseAndProposesTheAppsFileInDocuments) {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_TRUE(QDir().mkpath(documents));
  QObject* action = window().findChild<QObject*>(QStringLiteral("diagnosticReportAction"));
  ASSERT_NE(action, nullptr);
  QMetaObject::invokeMethod(action, "trigger");
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* exportButton = shownItem("exportButton");
    return exportButton && exportButton->isEnabled();
  }));
  ASSERT_TRUE(click("exportButton"));
  QQuickItem* name = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (name = shownItem("fileNameTextField")) != nullptr; }));
  EXPECT_EQ(name->property("text").toString(), QStringLiteral("tindrel-diagnostic.txt"));
  QQuickItem* dialog = fileDialogOf(name);
  ASSERT_NE(dialog, nullptr);
  // The keyboard is the dialog's, not taken back by the report's card under it.
  for (int frame = 0; frame < 3; ++frame) settleFrame();
  EXPECT_NE(fileDialogOf(window().activeFocusItem()), nullptr)
      << "the focus went to " << window().activeFocusItem()->objectName().toStdString();
  EXPECT_EQ(dialog->parent()->property("currentFolder").toUrl(), QUrl::fromLocalFile(documents));
  const QStringList texts = shownTexts(dialog);
  for (const char* chinese : {"文件名", "保存", "取消"}) EXPECT_TRUE(texts.contains(QString::fromUtf8(chinese))) << chinese;
  for (const char* english : {"File name", "Open", "Save", "Cancel"}) {
    EXPECT_FALSE(texts.contains(QString::fromUtf8(english))) << english;
  }
}

// The report's card is modal over the window: Tab walks its own controls, never the library under it.
TEST_F(Journey, DiagnosticReportJourneyTabStaysInTheReportsCard) {
  QObject* action = window().findChild<QObject*>(QStringLiteral("diagnosticReportAction"));
  ASSERT_NE(action, nullptr);
  QMetaObject::invokeMethod(action, "trigger");
  QQuickItem* card = restingItem("feedbackCard");
  ASSERT_NE(card, nullptr);
  // Once the report is made: until then its buttons but 完成 are disabled, out of Tab's way.
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* exportButton = shownItem("exportButton");
    return exportButton && exportButton->isEnabled();
  }));
  const QStringList reached = tabWithin(window(), card, 8);
  ASSERT_FALSE(reached.last().startsWith("outside"))
      << "Tab went behind the report: " << reached.join(" ").toStdString();
  EXPECT_TRUE(reached.contains("exportButton")) << reached.join(" ").toStdString();
}

// Saving over a file that is there asks first, with its path: 取消 or Escape keeps the file as it
// was, 替换 writes the report over it. (The dialog itself names any file without a word.)
TEST_F(Journey, DiagnosticReportJourneyASaveOverAFileThatIsThereAsksFirst) {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_TRUE(QDir().mkpath(documents));
  const QString earlier = QDir(documents).filePath(QStringLiteral("tindrel-diagnostic.txt"));
  {
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("上周的报告");
  }
  QMetaObject::invokeMethod(window().findChild<QObject*>(QStringLiteral("diagnosticReportAction")), "trigger");
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* exportButton = shownItem("exportButton");
    return exportButton && exportButton->isEnabled();
  }));
  const auto saveOverIt = [&]() -> ::testing::AssertionResult {
    if (!click("exportButton")) return ::testing::AssertionFailure() << "no 导出为文件…";
    QQuickItem* name = nullptr;
    if (!waitUntil([&] { return (name = shownItem("fileNameTextField")) != nullptr; }))
      return ::testing::AssertionFailure() << "no save dialog";
    if (name->property("text").toString() != QStringLiteral("tindrel-diagnostic.txt"))
      return ::testing::AssertionFailure() << "the dialog proposes " << name->property("text").toString().toStdString();
    QQuickItem* save = nullptr;
    if (!waitUntil([&] { return (save = buttonShowing(window().contentItem(), QStringLiteral("保存"))) != nullptr; }))
      return ::testing::AssertionFailure() << "no 保存";
    clickAt(save);
    return ::testing::AssertionSuccess();
  };

  // Left by Escape, then by 取消.
  for (const bool byKeyboard : {true, false}) {
    ASSERT_TRUE(saveOverIt());
    QQuickItem* cancel = restingItem("reportReplaceCancel");
    ASSERT_NE(cancel, nullptr) << "the save replaced the file without asking: " << reportFileBytes(earlier).toStdString();
    EXPECT_TRUE(heardDialog(cancel).contains(earlier)) << heardDialog(cancel).join(" | ").toStdString();
    if (byKeyboard)
      press(Qt::Key_Escape);
    else
      clickAt(cancel);
    ASSERT_TRUE(waitUntil([&] { return shownItem("reportReplaceCancel") == nullptr; }));
    EXPECT_EQ(reportFileBytes(earlier).toStdString(), "上周的报告");
    EXPECT_NE(shownItem("exportButton"), nullptr) << "the report's card closed with the question";
  }

  ASSERT_TRUE(saveOverIt());
  ASSERT_TRUE(click("reportReplaceConfirm"));
  EXPECT_TRUE(waitUntil([&] { return reportFileBytes(earlier).contains("privacy_notice"); }))
      << reportFileBytes(earlier).toStdString();
  EXPECT_EQ(shownItem("reportReplaceConfirm"), nullptr);
}

}  // namespace
}  // namespace ls::test
