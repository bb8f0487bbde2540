#include "app/notes/notes_window.h"

#include "app/ui/article_list_selection.h"

namespace ls {

NotesWindow::NotesWindow(std::shared_ptr<NotesServices> notes, std::shared_ptr<HighlightLibraryServices> library,
                         ArticleListSelection* selection, TitleLookup titles, QObject* parent)
    : QObject(parent), selection_(selection), titles_(std::move(titles)) {
  // Without services both models exist but stay empty, so that the views never meet a null model.
  available_ = notes != nullptr;
  drawer_ = new NotesDrawerModel(std::move(notes), selection, this);
  connect(drawer_, &NotesDrawerModel::dismissRequested, this, [this] { setShowDrawer(false); });
  library_ = new HighlightLibraryModel(std::move(library), {}, this);
  if (selection_) connect(selection_, &ArticleListSelection::articleIdChanged, this, &NotesWindow::followArticle);
}

void NotesWindow::setShowDrawer(bool show) {
  if (show && (!available_ || !drawer_->hasArticle())) show = false;
  if (show == showDrawer_) return;
  showDrawer_ = show;
  emit showDrawerChanged();
}

void NotesWindow::openDrawer(NotesDrawerTab tab, QString selectedText, ReaderCompanionMode mode) {
  if (!available_) return;
  const auto articleId = selection_ ? selection_->articleId() : std::nullopt;
  const QString title = articleId && titles_ ? titles_(*articleId) : QString();
  drawer_->present(articleId, title, tab, std::move(selectedText), mode);
  setShowDrawer(true);
}

void NotesWindow::followArticle() {
  // The drawer shows only while an article is loaded; another article keeps the previous
  // article's unsaved text as its draft.
  if (!drawer_) return;
  const auto articleId = selection_ ? selection_->articleId() : std::nullopt;
  if (!showDrawer_) return;
  if (!articleId) {
    drawer_->close();
    return;
  }
  drawer_->setArticle(articleId, titles_ ? titles_(*articleId) : QString());
}

}  // namespace ls
