#include "app/notes/notes_window.h"

#include "app/ui/article_list_selection.h"

namespace ls {

NotesWindow::NotesWindow(std::shared_ptr<NotesServices> notes, std::shared_ptr<HighlightLibraryServices> library,
                         ArticleListSelection* selection, TitleLookup titles, QObject* parent)
    : QObject(parent), selection_(selection), titles_(std::move(titles)), libraryServices_(std::move(library)) {
  // Without services the models exist but stay empty, so that the views never meet a null model.
  available_ = notes != nullptr;
  drawer_ = new NotesDrawerModel(std::move(notes), selection, this);
  connect(drawer_, &NotesDrawerModel::dismissRequested, this, [this] { setShowDrawer(false); });
  if (selection_) {
    connect(selection_, &ArticleListSelection::articleIdChanged, this, &NotesWindow::followArticle);
    connect(selection_, &ArticleListSelection::refreshChanged, this, [this] {
      if (library_) library_->reload();
    });
  }
}

void NotesWindow::setLibraryOpen(bool open) {
  if (open == (library_ != nullptr)) return;
  if (library_) {
    // Later, so that the view that shows it goes first.
    library_->deleteLater();
    library_ = nullptr;
  } else {
    library_ = new HighlightLibraryModel(libraryServices_, {}, this);
    connect(library_, &HighlightLibraryModel::jumpRequested, this,
            [this](const QString&, qint64 articleId, const QString& excerpt) {
              emit libraryJumpRequested(articleId, excerpt);
            });
    library_->reload();
  }
  emit libraryChanged();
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
