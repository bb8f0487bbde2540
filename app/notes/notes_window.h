#pragma once

// The notes drawer and the highlight library as the main window holds them: their models over
// the application's services, the drawer following the reader's article, and the flags of the
// drawer. The highlight library's model is made anew at each opening, so that nothing of an
// earlier opening (search, topic, mode, selections, export status) is left, and reloads whenever
// the shared refresh flag flips while it is open. The root model owns one; without notes
// services (a window over the database alone) both models stay empty and the drawer does not
// open. Main thread only.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/notes/highlight_library_model.h"
#include "app/notes/notes_drawer_model.h"

namespace ls {

class ArticleListSelection;

class NotesWindow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root model owns it")
  Q_PROPERTY(ls::NotesDrawerModel* drawer READ drawer CONSTANT FINAL)
  // Null while the highlight library is closed.
  Q_PROPERTY(ls::HighlightLibraryModel* library READ library NOTIFY libraryChanged FINAL)
  Q_PROPERTY(bool showDrawer READ showDrawer WRITE setShowDrawer NOTIFY showDrawerChanged FINAL)

 public:
  // The title of an article for the drawer's header; empty when unknown.
  using TitleLookup = std::function<QString(std::int64_t)>;

  NotesWindow(std::shared_ptr<NotesServices> notes, std::shared_ptr<HighlightLibraryServices> library,
              ArticleListSelection* selection, TitleLookup titles, QObject* parent = nullptr);

  NotesDrawerModel* drawer() const { return drawer_; }
  HighlightLibraryModel* library() const { return library_; }
  bool showDrawer() const { return showDrawer_; }
  void setShowDrawer(bool show);

  // The reader's companion: the drawer for the open article on the note or highlights tab,
  // opened the way the reader says; it does not open without an article.
  void openDrawer(NotesDrawerTab tab, QString selectedText, ReaderCompanionMode mode);

  // The highlight library's sheet opened (a fresh model, loading) or closed (its model goes,
  // with whatever an export still running would have reported).
  void setLibraryOpen(bool open);

 signals:
  void showDrawerChanged();
  void libraryChanged();
  // The highlight library asks to open an article at an excerpt.
  void libraryJumpRequested(qint64 articleId, const QString& excerpt);

 private:
  void followArticle();

  QPointer<ArticleListSelection> selection_;
  TitleLookup titles_;
  NotesDrawerModel* drawer_ = nullptr;
  std::shared_ptr<HighlightLibraryServices> libraryServices_;
  QPointer<HighlightLibraryModel> library_;
  bool showDrawer_ = false;
  bool available_ = false;
};

}  // namespace ls
