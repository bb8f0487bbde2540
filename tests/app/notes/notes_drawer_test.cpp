/*
 * Tests the notes drawer on two levels. The NotesDrawerLogic tests call plain functions on a
 * NoteEditorState: loading a note, merging it with unsaved text, and deriving the save status. The
 * DrawerFixture tests drive a NotesDrawerModel over fake services, and follow text from typing
 * through saving, closing, switching articles and reopening. Both levels rest on one comparison,
 * the editor text against the text last loaded or saved.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/notes/notes_drawer_model.h"
#include "app/ui/article_list_selection.h"
#include "core/text/text.h"
#include "tests/app/notes/fake_notes_services.h"

namespace ls {
namespace {

using namespace NotesDrawerLogic;

TEST(NotesDrawerLogic, TemplateTabsAndHeader) {
  const std::string text = newNoteText("标题");
  EXPECT_TRUE(text::startsWith(text, "# 标题\n"));
  // Sizes are in UTF-8 bytes. Taking off the heading makes the number independent of the title: "#
  // 标题" is 8 bytes, so the whole text is 227.
  EXPECT_EQ(text.size() - std::string("# 标题").size(), 219u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15);
  EXPECT_TRUE(text::startsWith(newNoteText(""), "# \n\n## 2+1"));
  EXPECT_EQ(tabFromRaw("问 AI"), NotesDrawerTab::ai);
  EXPECT_EQ(tabFromRaw("AI"), std::nullopt);
  // The highlights tab decides the title even in an ask mode. On the note tab the selection mode
  // decides it, as the next line shows.
  EXPECT_EQ(title(NotesDrawerTab::highlights, ReaderCompanionMode::directAskAi), "摘抄");
  EXPECT_EQ(title(NotesDrawerTab::note, ReaderCompanionMode::selectionAskAi), "问选中文字");
  EXPECT_EQ(subtitle(""), "未选择文章");
}

TEST(NotesDrawerLogic, LoadsMergeWithUnsavedText) {
  struct Case {
    const char* name;
    // The initializers below list the editor text, the last loaded text, the loaded article id and
    // the just-saved flag, in that order.
    NoteEditorState before;
    // An empty optional means the article has no stored note, which leads to the template or to
    // keeping the unsaved text.
    std::optional<std::string> stored;
    std::string body;
    std::string baseline;
  };
  const std::string tpl = newNoteText("T");
  // Every case loads article 2, so a starting id of 1 is a switch and 2 is a reload. In the tail
  // case the stored text begins with the baseline "old", and what follows it is appended to "old +
  // mine"; the stored text then becomes the baseline. In the last case the stored text also begins
  // with the baseline "e" bytewise, but the combining accent belongs to that letter, so it is not
  // a tail and the edits stay as they are.
  const Case cases[] = {
      {"new article without a note", {"x", "y", 1, true}, std::nullopt, tpl, ""},
      {"same article, editor empty", {"", "", 2, false}, std::nullopt, tpl, ""},
      {"same article keeps unsaved text when nothing is stored", {"mine", "", 2, false}, std::nullopt, "mine", ""},
      {"new article takes the stored note", {"x", "x", 1, false}, "B", "B", "B"},
      {"same article without edits takes the stored note", {"old", "old", 2, false}, "new", "new", "new"},
      {"an appended tail joins the edits", {"old + mine", "old", 2, false}, "old\n\n## AI 问答\n\nA", "old + mine\n\n## AI 问答\n\nA", "old\n\n## AI 问答\n\nA"},
      // The AI answer formatter trims the note first: the tail still joins the edits.
      {"a tail after a trimmed baseline", {"old\n\n\n + mine", "old\n\n\n", 2, false}, "old\n\n## AI 问答\n\nA", "old\n\n\n + mine\n\n## AI 问答\n\nA", "old\n\n## AI 问答\n\nA"},
      {"an unrelated stored note keeps the edits", {"mine", "old", 2, false}, "other", "mine", "other"},
      {"whole characters only", {"e!", "e", 2, false}, "e\u0301", "e!", "e\u0301"},
  };
  for (const Case& c : cases) {
    NoteEditorState state = c.before;
    applyLoad(state, 2, c.stored, "T");
    EXPECT_EQ(state.noteBody, c.body) << c.name;
    EXPECT_EQ(state.lastLoadedNoteBody, c.baseline) << c.name;
    EXPECT_EQ(state.loadedArticleId, 2) << c.name;
  }
  // Loading with no article clears the text and the saved flag but leaves the baseline and the
  // article id as they were.
  NoteEditorState none{"x", "y", 3, true};
  applyLoad(none, std::nullopt, std::nullopt, "T");
  EXPECT_EQ(none, (NoteEditorState{"", "y", 3, false}));
}

TEST(NotesDrawerLogic, SaveStatusFollowsTheText) {
  NoteEditorState state{"a", "a", 1, false};
  EXPECT_EQ(saveStatus(state), std::nullopt);
  EXPECT_FALSE(canSave(state, 1));
  textChanged(state, "ab");
  EXPECT_EQ(saveStatus(state), modifiedStatus());
  // Changed text is not enough to save; there must also be an article to save it to.
  EXPECT_FALSE(canSave(state, std::nullopt));
  // Imitates a successful save by hand: the baseline catches up with the text and the flag is set.
  // Only then does the status read as saved.
  state.lastLoadedNoteBody = "ab";
  state.noteSaveJustSaved = true;
  EXPECT_EQ(saveStatus(state), savedStatus());
  textChanged(state, "abc");
  EXPECT_EQ(saveStatus(state), modifiedStatus());
  // The text equals the baseline again, yet the saved status does not return, because the edit in
  // between cleared the flag.
  textChanged(state, "ab");
  EXPECT_EQ(saveStatus(state), std::nullopt);
}

// The study template a new note starts from is the drawer's, not an edit: it is savable, but
// says nothing until the user changes it, and is no draft to keep.
TEST(NotesDrawerLogic, TheUntouchedTemplateIsNoEdit) {
  NoteEditorState state;
  applyLoad(state, 4, std::nullopt, "T");
  ASSERT_EQ(state.noteBody, newNoteText("T"));
  EXPECT_EQ(saveStatus(state), std::nullopt);
  EXPECT_TRUE(canSave(state, 4));
  EXPECT_EQ(draftOf(state), std::nullopt);
  textChanged(state, newNoteText("T") + "想法");
  EXPECT_EQ(saveStatus(state), modifiedStatus());
  EXPECT_TRUE(draftOf(state).has_value());
  textChanged(state, newNoteText("T"));
  EXPECT_EQ(saveStatus(state), std::nullopt);
  // Once a note is stored, the template is the user's text like any other.
  applyLoad(state, 4, newNoteText("T") + "旧", "T");
  // The baseline is now the template plus 旧, so the bare template differs from what is stored.
  textChanged(state, newNoteText("T"));
  EXPECT_EQ(saveStatus(state), modifiedStatus());
}

Highlight highlight(std::int64_t id, std::int64_t articleId, std::string excerpt, std::string note = {}) {
  Highlight h;
  h.id = id;
  h.articleId = articleId;
  h.excerpt = std::move(excerpt);
  h.note = std::move(note);
  return h;
}

// The model gets a raw pointer to selection. Members are destroyed in reverse order, so keep model
// declared last: it then goes before the selection and services it uses.
struct DrawerFixture : ::testing::Test {
  std::shared_ptr<test::FakeNotesServices> services = std::make_shared<test::FakeNotesServices>();
  ArticleListSelection selection;
  std::unique_ptr<NotesDrawerModel> model;

  // Creates the model on the first call and reuses it afterwards. Reopening must go through the
  // same model, since that is how the tests see unsaved text survive a close.
  void open(std::int64_t articleId, const char* title = "文章") {
    if (!model) model = std::make_unique<NotesDrawerModel>(services, &selection);
    model->present(articleId, QString::fromUtf8(title), NotesDrawerTab::note, {}, ReaderCompanionMode::drawer);
  }
};

TEST_F(DrawerFixture, TypeSaveAndReopen) {
  open(7, "一篇文章");
  EXPECT_EQ(model->noteBody().toStdString(), newNoteText("一篇文章"));
  EXPECT_FALSE(model->hasStatus()) << "nothing was edited yet";
  EXPECT_TRUE(model->canSave());

  // The refresh value is a toggle, so only a change from the earlier value counts, not whether it
  // is true or false.
  const bool refreshBefore = selection.refresh();
  model->setNoteBody(model->noteBody() + "想法");
  model->saveNote();
  ASSERT_EQ(services->saves.size(), 1u);
  EXPECT_EQ(services->saves[0].second, newNoteText("一篇文章") + "想法");
  // A successful save also asks for the article to be exported again, once and for this article
  // only.
  EXPECT_EQ(services->reExports, std::vector<std::int64_t>{7});
  EXPECT_NE(selection.refresh(), refreshBefore);
  EXPECT_EQ(model->statusMessage(), "已保存");
  EXPECT_TRUE(model->statusIsSaved());
  EXPECT_FALSE(model->canSave());

  model->setNoteBody(model->noteBody() + "!");
  EXPECT_EQ(model->statusMessage(), "已修改");
  // Removing the added character brings the text back to what was saved, so there is no status and
  // nothing to save.
  model->setNoteBody(model->noteBody().chopped(1));
  EXPECT_FALSE(model->hasStatus());
  EXPECT_FALSE(model->canSave());

  model->close();
  open(7, "一篇文章");
  EXPECT_EQ(model->noteBody().toStdString(), newNoteText("一篇文章") + "想法");
  EXPECT_FALSE(model->hasStatus());
}

TEST_F(DrawerFixture, UnsavedTextSurvivesClosingAndSwitchingArticles) {
  services->notes[1] = "stored one";
  open(1);
  model->setNoteBody("stored one, edited");
  // Another article while the drawer is open, then back.
  model->setArticle(2, "第二篇");
  EXPECT_EQ(model->noteBody().toStdString(), newNoteText("第二篇"));
  model->setArticle(1, "文章");
  EXPECT_EQ(model->noteBody(), "stored one, edited");
  EXPECT_EQ(model->statusMessage(), "已修改");
  // Closed, an AI answer appended meanwhile, reopened: both are there.
  model->close();
  // Writes straight into the fake store, as if something other than the editor had added to the
  // note while the drawer was closed.
  services->notes[1] = "stored one\n\n## AI 问答\n\n答";
  open(1);
  // The stored note still begins with the text the edits started from, "stored one", so its new
  // tail is added after the edited text.
  EXPECT_EQ(model->noteBody(), "stored one, edited\n\n## AI 问答\n\n答");
  EXPECT_TRUE(model->canSave());
  // Nothing was written along the way: the edits survived as a draft, not through a hidden save.
  EXPECT_TRUE(services->saves.empty());
}

TEST_F(DrawerFixture, AFailedSaveKeepsTheTextAndSaysSo) {
  open(3);
  model->setNoteBody("要紧的笔记");
  services->failSaves = true;
  const bool refreshBefore = selection.refresh();
  // The model prints the technical error to standard output, so it is captured and compared;
  // saveError holds the separate wording meant for the user.
  testing::internal::CaptureStdout();
  model->saveNote();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "save note failed: SQLite error 5: database is locked\n");
  EXPECT_EQ(model->noteBody(), "要紧的笔记");
  EXPECT_EQ(model->statusMessage(), "已修改");
  EXPECT_TRUE(model->canSave());
  EXPECT_EQ(model->saveError(), "保存失败：数据库正忙，请稍后再试。");
  // A failed save must look like no save to the rest of the app: no list refresh and no new
  // export.
  EXPECT_EQ(selection.refresh(), refreshBefore);
  EXPECT_TRUE(services->reExports.empty());
  services->failSaves = false;
  // Retrying with the same text works because the failure left it in the editor, and success
  // clears the earlier error.
  model->saveNote();
  EXPECT_TRUE(model->saveError().isEmpty());
  EXPECT_EQ(model->statusMessage(), "已保存");
}

TEST_F(DrawerFixture, AnUnreadableNoteCountsAsNone) {
  // A failed read is treated like a missing note, so the editor starts from the template.
  services->failNoteReads = true;
  open(4, "标题");
  EXPECT_EQ(model->noteBody().toStdString(), newNoteText("标题"));
}

TEST_F(DrawerFixture, HighlightsJumpAndClose) {
  services->articleHighlights[5] = {highlight(1, 5, "第一句", "批注"), highlight(2, 5, "第二句")};
  open(5);
  ASSERT_EQ(model->highlights().size(), 2u);
  EXPECT_EQ(model->highlightRows()[0].toMap()["note"], "批注");
  int dismissed = 0;
  QObject::connect(model.get(), &NotesDrawerModel::dismissRequested, [&] { ++dismissed; });
  const auto before = selection.jumpRequestId();
  // The argument is a row position, not a highlight id. Position 1 is the second highlight, id 2,
  // whereas id 1 would give 第一句.
  model->jumpToHighlight(1);
  EXPECT_EQ(selection.articleId(), 5);
  EXPECT_EQ(selection.jumpExcerpt(), QStringLiteral("第二句"));
  // The request id grows by one for the jump, which lets a listener notice it apart from the
  // article and excerpt values.
  EXPECT_EQ(selection.jumpRequestId(), before + 1);
  EXPECT_EQ(dismissed, 1);
}

TEST_F(DrawerFixture, HeaderByMode) {
  // Builds the model directly because open() fixes the note tab and drawer mode, and this test
  // needs other tabs and modes.
  model = std::make_unique<NotesDrawerModel>(services, &selection);
  model->present(1, {}, NotesDrawerTab::highlights, {}, ReaderCompanionMode::directAskAi);
  EXPECT_EQ(model->title(), "摘抄");
  EXPECT_FALSE(model->inDrawerMode());
  model->present(1, {}, NotesDrawerTab::ai, QStringLiteral("选中"), ReaderCompanionMode::selectionAskAi);
  EXPECT_EQ(model->title(), "问选中文字");
  // Without an article there is no template either: the text is empty and saving is off.
  model->present(std::nullopt, {}, NotesDrawerTab::note, {}, ReaderCompanionMode::drawer);
  EXPECT_TRUE(model->noteBody().isEmpty());
  EXPECT_FALSE(model->canSave());
  EXPECT_EQ(model->subtitle(), "未选择文章");
}

}  // namespace
}  // namespace ls
