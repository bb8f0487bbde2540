// Reading with a pen: a highlight and a note on an open article, found by search and written to
// the vault preview, and gone from both once the note is cleared.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/library/library_sidebar_model.h"
#include "app/notes/notes_services.h"
#include "app/reader/reader_pane_model.h"
#include "app/shell/shell_services.h"
#include "tests/journey/journey.h"
#include "tests/support/test_paths.h"

namespace ls::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string searchText(const GlobalSearchRunner& search, const std::string& query) {
  std::string found;
  for (const auto& section : search(query))
    for (const auto& result : section.results) found += result.snippet + "\n";
  return found;
}

TEST_F(Journey, NotesJourneyClearingANoteRemovesItFromSearchAndTheVaultPreview) {
  const Article article = runTask(services().importPastedHtml(
      QStringLiteral("木槿花的夏天"),
      QStringLiteral("<p>木槿在盛夏开花，朝开暮落，一株却能从六月开到十月。老人说它好养活，插一根枝条就能活，"
                     "所以乡下常拿它做篱笆。花瓣可以煮汤，味道清淡，带一点黏滑。</p>"
                     "<p>城里的行道树很少用木槿，因为落花太多，清扫起来费事；可在院子里，它几乎不用照料，"
                     "每年秋天剪一次枝，第二年照样开满。</p>"),
      QString()));
  ASSERT_TRUE(openArticle(article));
  root().reader()->saveHighlight(QStringLiteral("朝开暮落"), QString());
  ShellServices& shell = *app().main().services();
  const std::shared_ptr<NotesServices> notes = shell.notesServices();
  ASSERT_NE(notes, nullptr);
  runTask(notes->saveNote(article.id, "记得给邻居送一枝榅桲色的木槿"));

  const GlobalSearchRunner search = shell.globalSearchRunner();
  EXPECT_THAT(searchText(search, "朝开暮落"), HasSubstr("朝开暮落"));
  EXPECT_THAT(searchText(search, "榅桲色"), HasSubstr("榅桲色"));
  const std::string preview = fileBytes(runTask(services().exportKnowledgePreview(article.id)));
  EXPECT_THAT(preview, HasSubstr("榅桲色"));
  EXPECT_THAT(preview, HasSubstr("朝开暮落"));

  runTask(notes->saveNote(article.id, "  "));
  EXPECT_EQ(searchText(search, "榅桲色"), "");
  const std::string cleared = fileBytes(runTask(services().exportKnowledgePreview(article.id)));
  EXPECT_THAT(cleared, Not(HasSubstr("榅桲色")));
  EXPECT_THAT(cleared, Not(HasSubstr("## 笔记")));
  EXPECT_THAT(cleared, HasSubstr("朝开暮落"));
}

}  // namespace
}  // namespace ls::test
