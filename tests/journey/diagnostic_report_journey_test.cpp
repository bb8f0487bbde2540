// The diagnostic report saved as a file: Qt's own save dialog speaks Chinese, proposes a file named
// after the app in the user's documents folder, and its button saves; the report's card keeps the
// keyboard.
#include <gtest/gtest.h>

#include <QDir>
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
  const QStringList reached = tabWithin(window(), card, 8);
  ASSERT_FALSE(reached.last().startsWith("outside"))
      << "Tab went behind the report: " << reached.join(" ").toStdString();
  EXPECT_TRUE(reached.contains("exportButton")) << reached.join(" ").toStdString();
}

}  // namespace
}  // namespace ls::test
