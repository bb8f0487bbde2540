#pragma once

// The reader's notes drawer: the article's one Markdown note on the note tab, its highlights on
// the highlights tab, and the header for every tab and mode. Loads and saves run off the
// interface thread; a result that arrives for an article the drawer no longer shows is dropped.
// Unsaved text is never dropped: closing the drawer or opening another article keeps it as a
// draft that comes back with the article, and a failed save keeps the text and says why.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/notes/notes_drawer_logic.h"

namespace ls {

class ArticleListSelection;

class NotesDrawerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window builds it")
  Q_PROPERTY(QString tab READ tabText WRITE setTabText NOTIFY tabChanged FINAL)
  Q_PROPERTY(QString title READ title NOTIFY headerChanged FINAL)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY headerChanged FINAL)
  Q_PROPERTY(bool showsSubtitle READ inDrawerMode NOTIFY headerChanged FINAL)
  Q_PROPERTY(bool showsTabPicker READ inDrawerMode NOTIFY headerChanged FINAL)
  Q_PROPERTY(bool hasArticle READ hasArticle NOTIFY articleChanged FINAL)
  Q_PROPERTY(QString noteBody READ noteBody WRITE setNoteBody NOTIFY noteChanged FINAL)
  Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY noteChanged FINAL)
  Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY noteChanged FINAL)
  Q_PROPERTY(bool statusIsSaved READ statusIsSaved NOTIFY noteChanged FINAL)
  Q_PROPERTY(bool canSave READ canSave NOTIFY noteChanged FINAL)
  Q_PROPERTY(bool saving READ saving NOTIFY noteChanged FINAL)
  Q_PROPERTY(QString saveError READ saveError NOTIFY noteChanged FINAL)
  Q_PROPERTY(QVariantList highlights READ highlightRows NOTIFY highlightsChanged FINAL)

 public:
  // Jumps go through the selection (article, excerpt, raised counter); the drawer flips its
  // refresh flag after each save and reloads when anybody flips it.
  NotesDrawerModel(std::shared_ptr<NotesServices> services, ArticleListSelection* selection,
                   QObject* parent = nullptr);
  ~NotesDrawerModel() override;

  // The presenter's inputs. Changing the article keeps the previous one's unsaved text as a draft.
  void present(std::optional<std::int64_t> articleId, QString articleTitle, NotesDrawerTab tab,
               QString selectedText, ReaderCompanionMode mode);
  Q_INVOKABLE void presentNote(qint64 articleId, const QString& articleTitle);
  void setArticle(std::optional<std::int64_t> articleId, QString articleTitle);

  std::optional<std::int64_t> articleId() const { return articleId_; }
  bool hasArticle() const { return articleId_.has_value(); }
  NotesDrawerTab tab() const { return tab_; }
  void setTab(NotesDrawerTab tab);
  QString tabText() const;
  void setTabText(const QString& raw);
  ReaderCompanionMode mode() const { return mode_; }
  bool inDrawerMode() const { return mode_ == ReaderCompanionMode::drawer; }
  QString title() const;
  QString subtitle() const;
  const QString& selectedText() const { return selectedText_; }

  QString noteBody() const { return QString::fromStdString(state_.noteBody); }
  void setNoteBody(const QString& body);
  const NoteEditorState& state() const { return state_; }
  bool hasStatus() const { return NotesDrawerLogic::saveStatus(state_).has_value(); }
  QString statusMessage() const;
  bool statusIsSaved() const;
  bool canSave() const { return !saving_ && NotesDrawerLogic::canSave(state_, articleId_); }
  bool saving() const { return saving_; }
  QString saveError() const { return saveError_; }
  const std::vector<Highlight>& highlights() const { return highlights_; }
  QVariantList highlightRows() const;

  Q_INVOKABLE void reload();
  Q_INVOKABLE void saveNote();
  Q_INVOKABLE void jumpToHighlight(int row);
  // The close button, Escape and the presenter: keeps unsaved text as a draft, then asks to close.
  Q_INVOKABLE void close();

 signals:
  void tabChanged();
  void headerChanged();
  void articleChanged();
  void noteChanged();
  void highlightsChanged();
  void dismissRequested();
  // After a load or a save has finished; for tests and the view's busy state.
  void settled();

 private:
  void stashDraft();
  void refreshFlipped();

  std::shared_ptr<NotesServices> services_;
  QPointer<ArticleListSelection> selection_;
  std::optional<std::int64_t> articleId_;
  QString articleTitle_;
  NotesDrawerTab tab_ = NotesDrawerTab::note;
  QString selectedText_;
  ReaderCompanionMode mode_ = ReaderCompanionMode::drawer;
  NoteEditorState state_;
  std::vector<Highlight> highlights_;
  bool saving_ = false;
  bool closed_ = false;
  QString saveError_;
  // Raised by every load, so that an older load's late result is dropped.
  std::uint64_t loadGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ls
