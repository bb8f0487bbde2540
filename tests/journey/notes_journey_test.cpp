// Reading with a pen: an excerpt saved from the selection and a note written in the drawer, found
// by the global search and written into the vault by the export panel, and gone from both once
// the note is cleared.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/storage/highlight_store.h"
#include "core/storage/note_store.h"
#include "app/services/service_graph.h"
#include "tests/journey/journey.h"
#include "tests/support/test_paths.h"

namespace ls::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPassage = "木槿在盛夏开花，朝开暮落，一株却能从六月开到十月。";

class NotesJourney : public Journey {
 protected:
  // Searches from the global search as the user does and, once a hit under that title shows, gives
  // what the hits under the 摘抄 heading show (the excerpts and notes, not the article's own text).
  QStringList excerptSnippets(const QString& query, const QString& title) {
    press(Qt::Key_K, Qt::ControlModifier);
    QStringList snippets;
    if (replaceText("globalSearchField", query) &&
        waitUntil([&] { return shownItemWith("globalSearchResultTitle", "text", title) != nullptr; })) {
      std::vector<QQuickItem*> rows;
      collectRows(window().contentItem(), rows);
      std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->property("index").toInt() < b->property("index").toInt();
      });
      QString heading;
      for (QQuickItem* row : rows) {
        if (row->property("isHeader").toBool()) {
          heading = row->property("title").toString();
        } else if (heading == QStringLiteral("摘抄")) {
          snippets << row->property("snippet").toString();
        }
      }
    }
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return shownItem("globalSearchCard") == nullptr; }));
    return snippets;
  }
  // The result list's rows in sight: the items that hold a hit's heading flag.
  static void collectRows(QQuickItem* item, std::vector<QQuickItem*>& rows) {
    if (!item->isVisible()) return;
    if (item->property("isHeader").isValid() && item->property("snippet").isValid()) rows.push_back(item);
    for (QQuickItem* child : item->childItems()) collectRows(child, rows);
  }
  // Saves what the note editor holds with the drawer's save button.
  void saveNote(const Article& article, const std::string& body) {
    ASSERT_TRUE(click("noteSaveButton"));
    ASSERT_TRUE(waitUntil([&] {
      const auto note = services().graph().notes->get(article.id);
      return note && note->body == body;
    }));
  }
};

TEST_F(NotesJourney, NotesJourneyClearingANoteRemovesItFromSearchAndTheVault) {
  const Article article = runTask(services().importPastedHtml(
      QStringLiteral("木槿花的夏天"),
      QStringLiteral("<p>%1老人说它好养活，插一根枝条就能活，所以乡下常拿它做篱笆。花瓣可以煮汤，味道清淡，带一点黏滑。</p>"
                     "<p>城里的行道树很少用木槿，因为落花太多，清扫起来费事；可在院子里，它几乎不用照料，"
                     "每年秋天剪一次枝，第二年照样开满。</p>")
          .arg(QString::fromUtf8(kPassage)),
      QString()));
  const QString title = QString::fromStdString(article.title);
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(waitUntilPageShown());
  ASSERT_TRUE(selectInPage(QString::fromUtf8(kPassage)));
  ASSERT_TRUE(click("saveHighlightButton"));
  ASSERT_TRUE(waitUntil([&] { return services().graph().highlights->list(article.id).size() == 1; }));

  openNotes();
  ASSERT_TRUE(replaceText("noteEditor", QStringLiteral("记得给邻居送一枝榅桲色的木槿")));
  saveNote(article, "记得给邻居送一枝榅桲色的木槿");
  ASSERT_TRUE(click("notesCloseButton"));

  // The excerpt and the note each show as a hit of their own, under 摘抄 (the article's text, which
  // holds the passage too, is a hit under 文章).
  const QStringList found = excerptSnippets(QStringLiteral("木槿"), title);
  EXPECT_FALSE(found.filter(QStringLiteral("榅桲色")).isEmpty()) << found.join(" | ").toStdString();
  EXPECT_FALSE(found.filter(QStringLiteral("朝开暮落")).isEmpty()) << found.join(" | ").toStdString();
  const std::string written = fileBytes(exportFromThePanel(article));
  EXPECT_THAT(written, HasSubstr("## 阅读笔记\n\n记得给邻居送一枝榅桲色的木槿"));
  EXPECT_THAT(written, HasSubstr("## 摘抄"));
  EXPECT_THAT(written, HasSubstr("> " + std::string(kPassage)));
  press(Qt::Key_Escape);

  openNotes();
  ASSERT_TRUE(replaceText("noteEditor", QStringLiteral("  ")));
  saveNote(article, "  ");
  ASSERT_TRUE(click("notesCloseButton"));
  const QStringList left = excerptSnippets(QStringLiteral("木槿"), title);
  EXPECT_FALSE(left.filter(QStringLiteral("朝开暮落")).isEmpty()) << left.join(" | ").toStdString();
  EXPECT_TRUE(left.filter(QStringLiteral("榅桲色")).isEmpty()) << left.join(" | ").toStdString();
  const std::string cleared = fileBytes(exportFromThePanel(article, true));
  EXPECT_THAT(cleared, Not(HasSubstr("榅桲色")));
  EXPECT_THAT(cleared, Not(HasSubstr("## 阅读笔记")));
  EXPECT_THAT(cleared, HasSubstr("> " + std::string(kPassage)));
}

}  // namespace
}  // namespace ls::test
