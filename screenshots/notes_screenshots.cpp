/*
 * Builds the picture scenes of the notes drawer and the highlight library over a service object
 * that answers from constants, so no database is opened. Each scene's make callback creates the
 * services, hands them to a model parented to the scene's owner, brings the model into the wanted
 * state and then loads the QML view with that model as an initial property. The state is set
 * before the view exists, so the first bindings already read it. A failed load comes back as null
 * to the renderer.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

#include "app/notes/highlight_library_model.h"
#include "app/notes/notes_drawer_model.h"
#include "app/ui/article_list_selection.h"
#include "core/time/timestamp.h"
#include "screenshots/panel_screenshots.h"

namespace ls {
namespace {

// Sample notes services answering from memory, for pictures only.
class SampleNotes final : public NotesServices, public HighlightLibraryServices {
 public:
  QCoro::Task<std::optional<Note>> note(std::int64_t articleId) override {
    // drawerScene presents article 1, so it gets the note below; any other id answers that there
    // is no note.
    if (articleId != 1) co_return std::nullopt;
    co_return Note{1, "# 复利与长期主义\n\n## 2+1\n\n- 这两段在说：时间是复利的朋友。\n\n## AI 问答\n\n**问：** 作者的核心论点？\n\n长期坚持的小优势会被时间放大。", {}};
  }
  QCoro::Task<std::vector<Highlight>> highlights(std::int64_t) override { co_return {}; }
  // Echoes the body back without storing it: after a save, note(1) still returns the fixed text.
  QCoro::Task<Note> saveNote(std::int64_t articleId, std::string body) override { co_return Note{articleId, body, {}}; }
  void scheduleReExportIfExported(std::int64_t, std::chrono::nanoseconds) override {}
  NoteDrafts& noteDrafts() override { return drafts_; }
  QCoro::Task<std::vector<HighlightLibraryItem>> highlightLibrary() override { co_return items(); }
  // Marks article 1 as exported, in step with items(), where the one exported row also belongs to
  // article 1. Change both together.
  QCoro::Task<std::vector<KnowledgeBaseEntry>> knowledgeBaseEntries() override {
    KnowledgeBaseEntry entry;
    entry.articleId = 1;
    entry.suggestedTopic = "投资";
    entry.exportStatus = KnowledgeBaseExportStatus::exported;
    co_return std::vector<KnowledgeBaseEntry>{entry};
  }
  QCoro::Task<std::string> exportHighlight(std::int64_t) override { co_return std::string(); }
  QCoro::Task<ExportResult> exportHighlights(std::vector<std::int64_t>) override { co_return ExportResult{}; }
  QCoro::Task<std::string> exportArticlePackage(std::int64_t) override { co_return std::string(); }

  // Four highlights over three articles: article 1 has two that are not adjacent, so grouping by
  // article has something to bring together.
  static std::vector<HighlightLibraryItem> items() {
    struct Row {
      std::int64_t article;
      const char* title;
      const char* excerpt;
      const char* note;
      const char* topic;
      const char* usage;
      bool exported;
    };
    const Row rows[] = {
        {1, "复利与长期主义", "真正的复利来自长期坚持那些看起来微不足道的小优势。", "可以用在周报开头", "经济", "写作素材", true},
        {2, "注意力是稀缺资源", "信息的丰富带来注意力的贫乏。", "", "阅读", "", false},
        {1, "复利与长期主义", "时间是优秀企业的朋友，是平庸企业的敌人。", "", "经济", "投资笔记", false},
        {3, "如何做读书笔记", "读完一本书，用三句话讲给别人听。", "试试 2+1 模板", "阅读", "方法", false},
    };
    std::vector<HighlightLibraryItem> list;
    std::int64_t id = 10;
    for (const Row& row : rows) {
      HighlightLibraryItem item;
      // Ids count down while the list goes forward: the four rows get 10, 9, 8 and 7.
      item.highlight.id = id--;
      item.highlight.articleId = row.article;
      item.highlight.excerpt = row.excerpt;
      item.highlight.note = row.note;
      item.highlight.usage = row.usage;
      item.articleTitle = row.title;
      item.articleTopic = row.topic;
      item.articleSourceUrl = "https://example.com/" + std::to_string(row.article);
      // Set for the first row alone; the other three keep the default exportedAt.
      if (row.exported) item.exportedAt = parseTimestamp("2026-03-10T10:00:00Z");
      list.push_back(item);
    }
    return list;
  }

 private:
  NoteDrafts drafts_;
};

// Returns null when the component fails to create its object or when the root is not an item. A
// qrc URL loads synchronously, so the object can be created right after the component, and it
// outlives this local component.
QQuickItem* loadView(QQmlEngine& engine, const char* type, const QVariantMap& properties) {
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Notes/%1.qml").arg(QLatin1String(type))));
  return qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
}

PanelScreenshot drawerScene(const char* name, AppAppearance appearance) {
  return {name, appearance, QSize(520, 560), [](QQmlEngine& engine, QObject* owner) -> QObject* {
            auto services = std::make_shared<SampleNotes>();
            auto* selection = new ArticleListSelection(owner);
            auto* model = new NotesDrawerModel(services, selection, owner);
            model->present(1, QStringLiteral("复利与长期主义"), NotesDrawerTab::note, {}, ReaderCompanionMode::drawer);
            // Appends to whatever body the model reports after present(), so the two calls must
            // stay in this order.
            model->setNoteBody(model->noteBody() + QStringLiteral("\n\n我的补充：先读完再下结论。"));
            return loadView(engine, "NotesDrawer", {{"drawerModel", QVariant::fromValue<QObject*>(model)}});
          },
          {}};
}

// byArticle decides three things: the model's mode, whether the first row is selected, and whether
// the picture waits for staged rows.
PanelScreenshot libraryScene(const char* name, AppAppearance appearance, bool byArticle) {
  return {name, appearance, QSize(640, 640), [byArticle](QQmlEngine& engine, QObject* owner) -> QObject* {
            auto services = std::make_shared<SampleNotes>();
            auto* model = new HighlightLibraryModel(services, [](const std::string&) {}, owner);
            model->reload();
            model->setByArticle(byArticle);
            // Index 0 refers to the list that reload() asks for, so the selection comes after it.
            if (!byArticle) model->select(0, false, false);
            return loadView(engine, "HighlightLibraryPanel", {{"library", QVariant::fromValue<QObject*>(model)}});
          },
          [byArticle](QObject* view) {
            // Articles mode shows cards, not the staged rows.
            if (!byArticle) settleStagedRows(view);
          }};
}

}  // namespace

// Each name becomes a PNG file name in one folder, so a name used twice would overwrite the
// earlier picture.
std::vector<PanelScreenshot> notesScreenshots() {
  return {
      drawerScene("notes-drawer-light", AppAppearance::light),
      drawerScene("notes-drawer-dark", AppAppearance::dark),
      libraryScene("highlight-library-light", AppAppearance::light, false),
      libraryScene("highlight-library-dark", AppAppearance::dark, false),
      libraryScene("highlight-library-by-article-light", AppAppearance::light, true),
  };
}

}  // namespace ls
