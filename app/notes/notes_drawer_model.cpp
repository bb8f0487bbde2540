/*
 * Connects the note editor's state to the services and to the properties the view binds to.
 * Presenting, changing the article and a flipped refresh flag all end in reload, which reads the
 * note, then the highlights, and hands the note to NotesDrawerLogic::applyLoad. Unsaved text moves
 * between state_ and the services' draft map: stashDraft puts it there before the editor changes
 * hands, and a load that brings in another article takes it out. saveNote writes a copy of the
 * text, makes it the new baseline and then sets off a reload.
 */
#include "app/notes/notes_drawer_model.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantMap>

#include <chrono>
#include <cstdio>

#include "app/ui/article_list_selection.h"
#include "app/ui/user_error_text.h"

namespace ls {
namespace {

// Thirty seconds, passed along after each successful write.
constexpr std::chrono::nanoseconds kReExportDebounce{30'000'000'000};

QString createdAtText(Timestamp at) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  // The interface's locale (Chinese, set at start-up), not the system's.
  return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
}

// A draft left for the article is measured against the text just written: the same text needs no
// draft, and other text keeps it as its baseline, so that the draft's return does not add the
// saved text a second time.
void reconcileDraft(NotesServices& services, std::int64_t articleId, const std::string& saved) {
  auto& drafts = services.noteDrafts();
  auto found = drafts.find(articleId);
  if (found == drafts.end()) return;
  // Take a draft "Ab c" with baseline "A" while "Ab" is saved. Left at "A", the baseline would
  // make the next load see "b" as an addition and show "Ab cb"; with "Ab" the tail is empty.
  if (found->second.body == saved) drafts.erase(found);
  else found->second.baseline = saved;
}

// The coroutines below outlive nothing they touch: each checks the model's liveness flag and
// its load generation after every wait.
QCoro::Task<void> runLoad(NotesDrawerModel* model, std::shared_ptr<NotesServices> services,
                          std::shared_ptr<bool> alive, std::int64_t articleId,
                          std::function<bool()> current,
                          std::function<void(std::optional<std::string>, bool)> applyNote,
                          std::function<void(std::vector<Highlight>)> applyHighlights) {
  (void)model;
  // Stays empty both when the article has no note and when the read throws, so that the highlights
  // are still loaded after a failure.
  std::optional<std::string> stored;
  bool readFailed = false;
  try {
    auto pending = services->note(articleId);
    auto note = co_await std::move(pending);
    if (note) stored = std::move(note->body);
  } catch (const std::exception&) {
    readFailed = true;
  }
  // The callbacks use the model without testing it again, so this check has to come directly
  // before them. A load overtaken by a newer one ends here without settled; the newer one reports
  // instead.
  if (!*alive || !current()) co_return;
  applyNote(std::move(stored), readFailed);
  std::vector<Highlight> highlights;
  try {
    auto pending = services->highlights(articleId);
    highlights = co_await std::move(pending);
  } catch (const std::exception&) {
    // A failed read shows as an empty list, and applyHighlights still runs, so that settled is
    // emitted.
    highlights.clear();
  }
  if (!*alive || !current()) co_return;
  applyHighlights(std::move(highlights));
}

}  // namespace

NotesDrawerModel::NotesDrawerModel(std::shared_ptr<NotesServices> services, ArticleListSelection* selection,
                                   QObject* parent)
    : QObject(parent), services_(std::move(services)), selection_(selection) {
  if (selection_) connect(selection_, &ArticleListSelection::refreshChanged, this, &NotesDrawerModel::refreshFlipped);
}

// The flag falls first, so that a load or save still waiting leaves the model alone when it
// resumes; such coroutines share ownership of the flag and the services. The draft is stashed
// while the members still exist.
NotesDrawerModel::~NotesDrawerModel() {
  *alive_ = false;
  stashDraft();
}

void NotesDrawerModel::present(std::optional<std::int64_t> articleId, QString articleTitle, NotesDrawerTab tab,
                               QString selectedText, ReaderCompanionMode mode) {
  // Every presentation starts afresh; what the last one left unsaved comes back as its draft.
  stashDraft();
  // Lowered only after the stash above, which does nothing for a closed drawer.
  closed_ = false;
  // The new state has no loaded article, so the coming load counts as a new article and fetches
  // the draft even when the same article is presented again.
  state_ = NoteEditorState{};
  highlights_.clear();
  saveError_.clear();
  selectedText_ = std::move(selectedText);
  mode_ = mode;
  setTab(tab);
  articleId_ = articleId;
  articleTitle_ = std::move(articleTitle);
  emit headerChanged();
  emit articleChanged();
  emit noteChanged();
  emit highlightsChanged();
  reload();
}

void NotesDrawerModel::presentNote(qint64 articleId, const QString& articleTitle) {
  present(articleId, articleTitle, tab_, {}, ReaderCompanionMode::drawer);
}

void NotesDrawerModel::setArticle(std::optional<std::int64_t> articleId, QString articleTitle) {
  const bool moved = articleId != articleId_;
  if (moved) stashDraft();
  articleId_ = articleId;
  if (articleTitle_ != articleTitle || moved) {
    articleTitle_ = std::move(articleTitle);
    emit headerChanged();
  }
  if (moved) {
    saveError_.clear();
    emit articleChanged();
  }
  // Runs for an unchanged article too, which then merges whatever the store has gained.
  reload();
}

void NotesDrawerModel::setTab(NotesDrawerTab tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  emit tabChanged();
  emit headerChanged();
}

QString NotesDrawerModel::tabText() const { return QString::fromUtf8(NotesDrawerLogic::rawValue(tab_)); }

void NotesDrawerModel::setTabText(const QString& raw) {
  // A string that names no tab leaves the current one in place.
  if (auto tab = NotesDrawerLogic::tabFromRaw(raw.toStdString())) setTab(*tab);
}

QString NotesDrawerModel::title() const { return QString::fromStdString(NotesDrawerLogic::title(tab_, mode_)); }

QString NotesDrawerModel::subtitle() const {
  return QString::fromStdString(NotesDrawerLogic::subtitle(articleTitle_.toStdString()));
}

void NotesDrawerModel::setNoteBody(const QString& body) {
  std::string text = body.toStdString();
  // A view that writes back the text it was just given stops here, before another noteChanged.
  if (text == state_.noteBody) return;
  NotesDrawerLogic::textChanged(state_, std::move(text));
  // Back at the stored text: there is nothing left to keep.
  if (services_ && state_.loadedArticleId && state_.noteBody == state_.lastLoadedNoteBody)
    services_->noteDrafts().erase(*state_.loadedArticleId);
  emit noteChanged();
}

QString NotesDrawerModel::statusMessage() const {
  auto status = NotesDrawerLogic::saveStatus(state_);
  return status ? QString::fromStdString(status->message) : QString();
}

bool NotesDrawerModel::statusIsSaved() const {
  // Both statuses carry the same image, so it is the message that tells them apart; no status at
  // all compares as false.
  return NotesDrawerLogic::saveStatus(state_) == NotesDrawerLogic::savedStatus();
}

// Rows keep the order of highlights_, because jumpToHighlight takes a row number as its index.
QVariantList NotesDrawerModel::highlightRows() const {
  QVariantList rows;
  for (const Highlight& highlight : highlights_) {
    QVariantMap row;
    row["highlightId"] = QVariant::fromValue<qint64>(highlight.id);
    row["excerpt"] = QString::fromStdString(highlight.excerpt);
    row["note"] = QString::fromStdString(highlight.note);
    row["createdAt"] = createdAtText(highlight.createdAt);
    rows.push_back(row);
  }
  return rows;
}

void NotesDrawerModel::stashDraft() {
  // A closed drawer stashed its text as it closed; the text it still holds must not bring back a
  // draft that has been stored since.
  if (closed_ || !services_ || !state_.loadedArticleId) return;
  // The draft is filed under the article whose text the editor holds, which differs from
  // articleId_ until a new article's load arrives. Text that needs no draft also removes an older
  // one.
  if (auto draft = NotesDrawerLogic::draftOf(state_)) services_->noteDrafts()[*state_.loadedArticleId] = *draft;
  else services_->noteDrafts().erase(*state_.loadedArticleId);
}

void NotesDrawerModel::refreshFlipped() { reload(); }

void NotesDrawerModel::reload() {
  // Raised before the early return as well, so that clearing the article also drops a load still
  // under way.
  const std::uint64_t generation = ++loadGeneration_;
  if (!articleId_ || !services_) {
    NotesDrawerLogic::applyLoad(state_, std::nullopt, std::nullopt, {});
    highlights_.clear();
    emit noteChanged();
    emit highlightsChanged();
    emit settled();
    return;
  }
  const std::int64_t articleId = *articleId_;
  QPointer<NotesDrawerModel> self(this);
  auto current = [self, generation] { return self && self->loadGeneration_ == generation; };
  auto applyNote = [self, articleId](std::optional<std::string> stored, bool) {
    NotesDrawerModel* model = self.data();
    std::optional<NoteDraft> draft;
    auto& drafts = model->services_->noteDrafts();
    // Only a change of article takes a draft; on a refresh the editor's own text is the newer one.
    const bool newArticle = model->state_.loadedArticleId != articleId;
    if (newArticle) {
      if (auto found = drafts.find(articleId); found != drafts.end()) {
        draft = found->second;
        // From here the editor holds the text, and stashDraft files it again if it is still
        // unsaved.
        drafts.erase(found);
      }
    }
    NotesDrawerLogic::applyLoad(model->state_, articleId, stored, model->articleTitle_.toStdString(), draft);
    emit model->noteChanged();
  };
  auto applyHighlights = [self](std::vector<Highlight> highlights) {
    self->highlights_ = std::move(highlights);
    emit self->highlightsChanged();
    emit self->settled();
  };
  // The task is not kept: a QCoro task starts at once and runs on after its handle is gone, with
  // the arguments held by value in its frame.
  runLoad(this, services_, alive_, articleId, current, applyNote, applyHighlights);
}

void NotesDrawerModel::saveNote() {
  if (!articleId_ || saving_ || !services_) return;
  const std::int64_t articleId = *articleId_;
  // Copied, because typing may go on during the write and the steps afterwards must compare with
  // what was really written.
  const std::string body = state_.noteBody;
  saving_ = true;
  emit noteChanged();
  QPointer<NotesDrawerModel> self(this);
  auto services = services_;
  auto alive = alive_;
  // The lambda captures nothing and takes everything as parameters: the lambda object is gone once
  // this statement ends, while parameters are copied into the coroutine's frame.
  [](QPointer<NotesDrawerModel> self, std::shared_ptr<NotesServices> services, std::shared_ptr<bool> alive,
     std::int64_t articleId, std::string body) -> QCoro::Task<void> {
    std::optional<std::string> failure;  // what the user reads
    try {
      auto pending = services->saveNote(articleId, body);
      co_await std::move(pending);
    } catch (const std::exception& error) {
      std::printf("save note failed: %s\n", error.what());
      failure = userErrorText(error);
    }
    if (!*alive || !self) {
      // The drawer went away meanwhile: the draft it left follows what was written.
      if (!failure) {
        reconcileDraft(*services, articleId, body);
        services->scheduleReExportIfExported(articleId, kReExportDebounce);
      }
      co_return;
    }
    NotesDrawerModel* model = self.data();
    // Lowered for both outcomes, so that a failed save can be tried again; the editor's text and
    // baseline are not touched then.
    model->saving_ = false;
    if (failure) {
      model->saveError_ = QStringLiteral("保存失败：") + QString::fromStdString(*failure);
      emit model->noteChanged();
      emit model->settled();
      co_return;
    }
    services->scheduleReExportIfExported(articleId, kReExportDebounce);
    model->saveError_.clear();
    // The editor may hold another article by now, whose baseline must stay. For the same article
    // the baseline has to move before the reload below, or the text just saved would look like an
    // addition to the old one.
    if (model->state_.loadedArticleId == articleId) {
      model->state_.lastLoadedNoteBody = body;
      // Typing while the save ran leaves the text modified against what was written.
      model->state_.noteSaveJustSaved = model->state_.noteBody == body;
    }
    // The drawer may have moved on while the editor still showed this article.
    reconcileDraft(*services, articleId, body);
    emit model->noteChanged();
    // The flipped flag comes back through refreshFlipped and reloads this model too, so a direct
    // reload is needed only without a selection.
    if (model->selection_) model->selection_->toggleRefresh();
    else model->reload();
    emit model->settled();
  }(self, services, alive, articleId, body);
}

void NotesDrawerModel::jumpToHighlight(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= highlights_.size()) return;
  // A copy, so that a list replaced during the jump cannot pull the entry away.
  const Highlight highlight = highlights_[static_cast<std::size_t>(row)];
  if (selection_) selection_->requestJump(highlight.articleId, QString::fromStdString(highlight.excerpt), false);
  close();
}

void NotesDrawerModel::close() {
  // Must come before closed_ is raised, since stashDraft returns early for a closed drawer.
  stashDraft();
  closed_ = true;
  emit dismissRequested();
}

}  // namespace ls
