// What the export files hold and where they go: the note written in the drawer is in the automatic
// export of a finished article, and the panel's confirmation names the folder it wrote to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <string>

#include "app/services/service_graph.h"
#include "tests/journey/journey.h"
#include "tests/support/test_paths.h"

namespace ls::test {
namespace {

using ::testing::HasSubstr;

class Export : public Journey {
 protected:
  // Opens the notes drawer on the open article, as Ctrl+Shift+N does, once its note has loaded.
  void openNotes() {
    QTest::keyClick(&window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([this] {
      QQuickItem* editor = shownItem("noteEditor");
      return editor && !editor->property("text").toString().isEmpty();
    }));
  }
};

Article importReadable(AppServices& services, const QString& title) {
  return runTask(services.importPastedHtml(
      title,
      QStringLiteral("<p>渡口的船每天清晨六点开出，船夫姓周，撑了三十年船。他说河水每年都在变，涨水的时候要绕开"
                     "北岸的浅滩，枯水的时候又得贴着北岸走。</p><p>镇上的孩子都坐他的船去对岸上学，下雨天他会把"
                     "船篷放下来，让孩子们挤在里面，自己披着蓑衣站在船尾。</p>"),
      QString()));
}

std::optional<AutoExportStatus> autoExport(AppServices& services, std::int64_t articleId) {
  const auto& statuses = services.autoExportStatuses();
  const auto found = statuses.find(articleId);
  if (found == statuses.end() || found->second.kind == AutoExportStatus::Kind::inProgress) return std::nullopt;
  return found->second;
}

TEST_F(Export, ExportJourneyTheAutomaticExportOfAFinishedArticleHoldsTheNoteLeftInTheDrawer) {
  const Article article = importReadable(services(), QStringLiteral("渡口"));
  ASSERT_TRUE(openArticle(article));
  openNotes();
  ASSERT_TRUE(type("noteEditor", QStringLiteral("周师傅的船篷是孩子们的雨伞")));
  // Closed without saving: the drawer keeps the text for the article.
  ASSERT_TRUE(click("notesCloseButton"));

  ASSERT_TRUE(click("readerCompleteButton"));
  std::optional<AutoExportStatus> status;
  ASSERT_TRUE(waitUntil([&] { return (status = autoExport(services(), article.id)).has_value(); }));
  ASSERT_EQ(status->kind, AutoExportStatus::Kind::succeeded) << status->reason;
  EXPECT_THAT(fileBytes(status->path), HasSubstr("周师傅的船篷是孩子们的雨伞"));

  // The note holds it too: the drawer shows it as stored, not as an edit.
  ASSERT_TRUE(click("skipButton"));  // the tour's Obsidian page, which a first finished article brings
  openNotes();
  EXPECT_THAT(shownItem("noteEditor")->property("text").toString().toStdString(), HasSubstr("周师傅的船篷是孩子们的雨伞"));
  EXPECT_EQ(shownItem("noteStatus"), nullptr) << "the note is still an unsaved edit";
}

// The desktop as the test's own: it notes the folders the app asks it to show.
class DesktopFolders : public QObject {
  Q_OBJECT

 public:
  DesktopFolders() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~DesktopFolders() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened << url; }
};

TEST_F(Export, ExportJourneyThePanelsConfirmationNamesTheFolderItWroteToAndOpensIt) {
  DesktopFolders desktop;
  const Article article = importReadable(services(), QStringLiteral("渡口"));
  ASSERT_TRUE(openArticle(article));
  QTest::keyClick(&window(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(click("exportButton"));
  ASSERT_NE(restingItem("exportStatusBanner"), nullptr);

  std::filesystem::path written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(services().graph().exportRoot()))
    if (entry.path().filename() == "渡口.md") written = entry.path();
  ASSERT_FALSE(written.empty()) << "no file in the export folder";
  const QString folder = QString::fromStdString(written.parent_path().string());
  EXPECT_EQ(shownItem("exportStatusBannerText")->property("text").toString(), "已沉淀到 Obsidian：" + folder);

  ASSERT_TRUE(click("exportStatusBannerOpenFolder"));
  ASSERT_EQ(desktop.opened.size(), 1);
  EXPECT_EQ(desktop.opened.front().toLocalFile(), folder);
}

}  // namespace
}  // namespace ls::test

#include "export_journey_test.moc"
