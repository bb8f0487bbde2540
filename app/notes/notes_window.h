#pragma once

// The notes drawer and the highlight library as the main window holds them: their models over
// the application's services, the drawer following the reader's article, and the flags of the
// drawer. The root model owns one; without notes services (a window over the database alone)
// both models stay empty and the drawer does not open. Main thread only.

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
  Q_PROPERTY(ls::HighlightLibraryModel* library READ library CONSTANT FINAL)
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

 signals:
  void showDrawerChanged();

 private:
  void followArticle();

  QPointer<ArticleListSelection> selection_;
  TitleLookup titles_;
  NotesDrawerModel* drawer_ = nullptr;
  HighlightLibraryModel* library_ = nullptr;
  bool showDrawer_ = false;
  bool available_ = false;
};

}  // namespace ls
