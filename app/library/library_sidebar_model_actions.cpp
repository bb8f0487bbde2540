// The library column's actions: clicks and keys, removal with undo, restore, move back, permanent
// removal, the toasts and their timers. Their store calls run on the pool and are awaited.
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "app/services/article_library_buckets.h"
#include "app/services/pool_task.h"
#include "app/ui/external_link_policy.h"
#include "app/library/library_article_source.h"
#include "app/library/library_sidebar_model.h"
#include "app/library/recently_removed_presentation.h"
#include "app/ui/user_error_text.h"
#include "core/log/log.h"

namespace ls {

namespace {

// On this platform Control plays the part of Command.
constexpr Qt::KeyboardModifiers kCommand = Qt::ControlModifier;
// Qt marks arrow keys of some keyboards with the keypad flag; it says nothing about the key.
constexpr Qt::KeyboardModifiers kIgnoredForArrows = Qt::KeypadModifier;

}  // namespace

// When failed is true, done is also how many ids came before the one that threw: with three ids
// and the second throwing, done is 1 and the third was not tried.
struct LibrarySidebarModel::BatchOutcome {
  std::int64_t done = 0;
  bool failed = false;
  std::string reason;  // the first failure, in the user's words
};

// The ids in turn; the first failure ends the batch, so the rest stay as they were.
QCoro::Task<LibrarySidebarModel::BatchOutcome> LibrarySidebarModel::applyInTurn(
    std::vector<std::int64_t> ids, void (LibraryArticleSource::*operation)(std::int64_t)) {
  // The task captures the source, the ids and the operation but not this, so the work on the pool
  // touches no member of the model and does not depend on its lifetime.
  auto applying = runOnPool([source = deps_.source, ids = std::move(ids), operation] {
    BatchOutcome outcome;
    for (std::int64_t id : ids) {
      try {
        ((*source).*operation)(id);
        // Counted after the call has returned, so an id whose operation throws is not included.
        ++outcome.done;
      } catch (const std::exception& error) {
        outcome.failed = true;
        outcome.reason = userErrorText(error);
        break;
      }
    }
    return outcome;
  });
  co_return co_await std::move(applying);
}

// A value that does not convert to a 64-bit integer is dropped without an error, so the result can
// be shorter than the input or empty: 7, "x", 9 gives 7 and 9. Order and duplicates are kept.
std::vector<std::int64_t> LibrarySidebarModel::idsFrom(const QVariantList& ids) const {
  std::vector<std::int64_t> result;
  for (const QVariant& value : ids) {
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    if (ok) result.push_back(id);
  }
  return result;
}

// The actions here change the selection by handing a modified copy to this method, which compares
// it with the old one and announces just the rows whose check flipped. Going from {1, 2} to {2, 3}
// touches 1, 2 and 3 but reports 1 and 3. Writing bulk_ directly would leave the view with stale
// checkboxes.
void LibrarySidebarModel::setBulk(LibrarySidebarBulkSelection selection) {
  if (selection == bulk_) return;
  std::set<std::int64_t> touched = bulk_.selectedIds;
  touched.insert(selection.selectedIds.begin(), selection.selectedIds.end());
  const bool hadSelection = !bulk_.selectedIds.empty();
  const bool sameIds = selection.selectedIds == bulk_.selectedIds;
  // Copied before bulk_ is overwritten, as the loop below needs both states. The signals come
  // after the assignment, so a slot that reads the model back sees the new selection.
  const auto previous = bulk_.selectedIds;
  bulk_ = std::move(selection);
  if (sameIds) return;  // only the anchor moved
  std::vector<std::int64_t> flipped;
  for (std::int64_t id : touched)
    if (previous.contains(id) != bulk_.contains(id)) flipped.push_back(id);
  // Finding a row is a walk of the list: past a handful, one change over all rows is cheaper.
  if (flipped.size() > 16 && !rows_.empty())
    emit dataChanged(index(0), index(int(rows_.size()) - 1), {CheckedRole});
  else
    for (std::int64_t id : flipped) emitRowChanged(id, {CheckedRole});
  emit selectionChanged();
  // Emitted when the selection goes from empty to non-empty or back, not when it grows from one
  // row to two.
  if (hadSelection != !bulk_.selectedIds.empty()) emit overlaysChanged();
}

void LibrarySidebarModel::clearSelection() { setBulk({}); }

void LibrarySidebarModel::toggleBulkSelection(qint64 id) {
  auto selection = bulk_;
  selection.toggle(id);
  setBulk(std::move(selection));
}

// The range is measured over filteredIds(), so it follows the list as currently filtered and not
// the whole library.
void LibrarySidebarModel::applyRangeSelection(qint64 id) {
  auto selection = bulk_;
  selection.applyRange(filteredIds(), id);
  setBulk(std::move(selection));
}

void LibrarySidebarModel::selectAllInCurrentTab() {
  auto selection = bulk_;
  selection.selectAll(filteredIds());
  setBulk(std::move(selection));
}

// Shift is tested first, so Control+Shift+click extends the range instead of toggling. A click
// with neither goes to setOpenArticleId and does not pass through setBulk.
void LibrarySidebarModel::clickRow(qint64 id, int modifiers) {
  const auto flags = Qt::KeyboardModifiers(modifiers);
  if (flags & Qt::ShiftModifier)
    applyRangeSelection(id);
  else if (flags & kCommand)
    toggleBulkSelection(id);
  else
    setOpenArticleId(id);
}

// Unlike a click on the row, a plain click here toggles the check and does not open the article.
void LibrarySidebarModel::clickCheckbox(qint64 id, int modifiers) {
  if (Qt::KeyboardModifiers(modifiers) & Qt::ShiftModifier)
    applyRangeSelection(id);
  else
    toggleBulkSelection(id);
}

// With no neighbour in that direction the open article stays as it is.
void LibrarySidebarModel::switchToAdjacentArticle(int direction) {
  if (auto id = adjacentArticleId(filteredIds(), openArticleId_, direction)) setOpenArticleId(*id);
}

// Returns true when the key was consumed and false when the caller should let it go on. Each
// shortcut also asks LibrarySidebarSelectionLogic whether the focused item allows it; an empty
// focus name is passed as no focus at all.
bool LibrarySidebarModel::handleKey(int key, const QString& text, int modifiers, const QString& focusClassName) {
  const auto flags = Qt::KeyboardModifiers(modifiers);
  const bool hasCommand = flags.testFlag(Qt::ControlModifier);
  // Control and the keypad flag are masked out and whatever is left counts: Control+Shift gives
  // true, Control+Keypad gives false.
  const bool hasOtherModifiers = bool(flags & ~(kCommand | kIgnoredForArrows));
  const std::string focus = focusClassName.toStdString();
  const std::optional<std::string_view> focusName =
      focus.empty() ? std::nullopt : std::optional<std::string_view>(focus);
  // With Control held Qt gives a control character as the text; the key code names the letter.
  std::string characters;
  // Qt's letter codes are contiguous, so Key_C becomes 'a' + 2, that is "c". The result is lower
  // case whatever Shift does, and the comparison with "a" below relies on that.
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    characters = std::string(1, char('a' + (key - Qt::Key_A)));
  else
    characters = text.toStdString();

  // The chord is consumed even when no removal is waiting; undoLastRemoval then returns without
  // doing anything.
  if (LibrarySidebarSelectionLogic::isUndoRemovalChord(characters, hasCommand, hasOtherModifiers) &&
      LibrarySidebarSelectionLogic::shouldHandleUndoRemoval(focusName, hasCommand)) {
    undoLastRemoval();
    return true;
  }
  // Any modifier other than the keypad flag turns this off, so Shift+Up falls through. Up means -1
  // and Down means 1 in the filtered order. The focus test is the one used for select all.
  if (!(flags & ~kIgnoredForArrows) && (key == Qt::Key_Up || key == Qt::Key_Down) &&
      LibrarySidebarSelectionLogic::shouldHandleSelectAll(focusName)) {
    switchToAdjacentArticle(key == Qt::Key_Up ? -1 : 1);
    return true;
  }
  // The modifiers must equal Control exactly, so Control+Shift+A is not handled here.
  if (characters == "a" && (flags & ~kIgnoredForArrows) == kCommand &&
      LibrarySidebarSelectionLogic::shouldHandleSelectAll(focusName)) {
    selectAllInCurrentTab();
    return true;
  }
  return false;
}

// The ids are copied out of the selection first, so a batch keeps its own list whatever happens to
// the selection while it runs. An unknown action name does nothing.
void LibrarySidebarModel::performBulkAction(const QString& action) {
  QVariantList ids;
  for (std::int64_t id : bulk_.ids()) ids.push_back(QVariant::fromValue<qint64>(id));
  if (action == QLatin1String("remove"))
    removeArticles(ids);
  else if (action == QLatin1String("restore"))
    restoreArticles(ids);
  else if (action == QLatin1String("cancel"))
    clearSelection();
}

// An empty optional means no banner. Setting the same text again emits nothing.
void LibrarySidebarModel::setBulkStatus(std::optional<std::string> status) {
  if (status == bulkStatus_) return;
  bulkStatus_ = std::move(status);
  emit bulkStatusChanged();
}

void LibrarySidebarModel::dismissBulkStatus() { setBulkStatus(std::nullopt); }

void LibrarySidebarModel::removeArticles(const QVariantList& idList) {
  auto ids = idsFrom(idList);
  if (!ids.empty()) removeInBackground(std::move(ids));
}

// The pattern the background actions share: count the work in working_, await the pool, then
// update the model. ids is passed on as a copy because the open article check and the undo toast
// need it after the await.
QCoro::Task<void> LibrarySidebarModel::removeInBackground(std::vector<std::int64_t> ids) {
  // The model can be destroyed while the coroutine is suspended. The QPointer then turns null, and
  // the check after the await must come before any member is touched, working_ included.
  QPointer<LibrarySidebarModel> self(this);
  ++working_;
  auto removing = applyInTurn(ids, &LibraryArticleSource::archive);
  const BatchOutcome outcome = co_await std::move(removing);
  if (!self) co_return;
  --working_;
  // The count says what changed; the banner says that the rest did not.
  if (outcome.failed) setBulkStatus(LibrarySidebarStatusTexts::removalFailed(outcome.done));
  if (openArticleId_ && std::find(ids.begin(), ids.end(), *openArticleId_) != ids.end()) setOpenArticleId(std::nullopt);
  clearSelection();
  reload();
  emit refreshRequested();
  // Nothing removed is nothing to undo: a toast would call the failure a removal of 0 articles.
  if (outcome.done > 0) presentUndoToast(ids, outcome.done);
}

void LibrarySidebarModel::restoreArticles(const QVariantList& idList) {
  auto ids = idsFrom(idList);
  if (!ids.empty()) moveInBackground(std::move(ids), &LibraryArticleSource::restore, &LibrarySidebarStatusTexts::restored);
}

void LibrarySidebarModel::reopenArticles(const QVariantList& idList) {
  auto ids = idsFrom(idList);
  if (!ids.empty())
    moveInBackground(std::move(ids), &LibraryArticleSource::reopenToInbox, &LibrarySidebarStatusTexts::reopened);
}

// Shared by restore and reopen, which differ in the store operation and in the function that words
// the banner. That function runs on success as well as on failure: if the third of three ids fails
// it is called with 2 and true.
QCoro::Task<void> LibrarySidebarModel::moveInBackground(std::vector<std::int64_t> ids,
                                                        void (LibraryArticleSource::*operation)(std::int64_t),
                                                        std::string (*status)(std::int64_t, bool)) {
  QPointer<LibrarySidebarModel> self(this);
  ++working_;
  auto moving = applyInTurn(std::move(ids), operation);
  const BatchOutcome outcome = co_await std::move(moving);
  if (!self) co_return;
  --working_;
  setBulkStatus(status(outcome.done, outcome.failed));
  clearSelection();
  reload();
  emit refreshRequested();
}

void LibrarySidebarModel::completeArticle(qint64 id) { completeInBackground(id); }

// A batch of one, so done is either 1 or 0. Success sets no banner, and the bulk selection is left
// alone.
QCoro::Task<void> LibrarySidebarModel::completeInBackground(std::int64_t id) {
  QPointer<LibrarySidebarModel> self(this);
  ++working_;
  // A failure leaves the article as it was; the reload shows it so, and the banner says why.
  auto completing = applyInTurn({id}, &LibraryArticleSource::complete);
  const BatchOutcome outcome = co_await std::move(completing);
  if (!self) co_return;
  --working_;
  if (outcome.failed) setBulkStatus(LibrarySidebarStatusTexts::completionFailed(outcome.reason));
  reload();
}

void LibrarySidebarModel::requestPermanentRemoval(const QVariantList& idList) {
  requestPermanentRemovalInBackground(idsFrom(idList));
}

// Asks first whether the ids can go at once or need the user's consent. In the second case they
// wait in permanentRemovalIds_ until confirmPermanentRemoval or cancelPermanentRemoval takes them,
// and a later request that needs consent replaces them. Any other decision ends here with nothing
// changed.
QCoro::Task<void> LibrarySidebarModel::requestPermanentRemovalInBackground(std::vector<std::int64_t> ids) {
  QPointer<LibrarySidebarModel> self(this);
  ++working_;
  auto deciding = decidePermanentRemoval(deps_.source, ids, false);
  const PermanentRemovalDecision decision = co_await std::move(deciding);
  if (!self) co_return;
  --working_;
  if (decision == PermanentRemovalDecision::removeNow) {
    performPermanentRemoval(std::move(ids));
  } else if (decision == PermanentRemovalDecision::confirm) {
    permanentRemovalIds_ = std::move(ids);
    emit permanentRemovalChanged();
  }
}

void LibrarySidebarModel::confirmPermanentRemoval() {
  auto ids = std::move(permanentRemovalIds_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly before the signal
  // tells listeners that nothing is pending.
  permanentRemovalIds_.clear();
  emit permanentRemovalChanged();
  performPermanentRemoval(std::move(ids));
}

void LibrarySidebarModel::cancelPermanentRemoval() {
  if (permanentRemovalIds_.empty()) return;
  permanentRemovalIds_.clear();
  emit permanentRemovalChanged();
}

// The ids go to the store in a single bulkDelete call, not through applyInTurn, so there is one
// result for the whole set and no count of partial progress.
QCoro::Task<void> LibrarySidebarModel::performPermanentRemoval(std::vector<std::int64_t> ids) {
  if (ids.empty()) co_return;
  QPointer<LibrarySidebarModel> self(this);
  ++working_;
  std::optional<std::string> failure;
  try {
    auto deleting = deps_.source->bulkDelete(ids);
    co_await std::move(deleting);
  } catch (const std::exception& error) {
    // The log gets the technical detail and the banner gets the user's wording. The exception
    // stops here so that the steps below run after a failure too, and working_ is counted down
    // again.
    logger("library").error("permanent removal failed: " + errorDetail(error));
    failure = userErrorText(error);
  }
  if (!self) co_return;
  --working_;
  if (openArticleId_ && std::find(ids.begin(), ids.end(), *openArticleId_) != ids.end()) setOpenArticleId(std::nullopt);
  setBulkStatus(failure ? LibrarySidebarStatusTexts::permanentRemovalFailed(*failure)
                        : LibrarySidebarStatusTexts::permanentlyRemoved(std::int64_t(ids.size())));
  clearSelection();
  reload();
  emit refreshRequested();
}

// There is one slot for undo: a new removal replaces the previous one, which can then no longer be
// undone from here. Restarting the timer gives the new toast its full time. overlaysChanged is
// sent just when a toast appears where none was, undoToastChanged on each call.
void LibrarySidebarModel::presentUndoToast(std::vector<std::int64_t> ids, std::int64_t count) {
  undoTimer_.stop();
  const bool had = undoableRemoval_.has_value();
  undoableRemoval_ = UndoableRemoval{std::move(ids), LibrarySidebarUndoPresentation::content(count)};
  undoTimer_.start();
  emit undoToastChanged();
  if (!had) emit overlaysChanged();
}

void LibrarySidebarModel::expireUndoToast() {
  undoTimer_.stop();
  if (!undoableRemoval_) return;
  undoableRemoval_.reset();
  emit undoToastChanged();
  emit overlaysChanged();
}

// The ids are moved out before reset() destroys them, and the slot is emptied before the restore
// starts, so a second undo during the restore finds nothing and returns.
void LibrarySidebarModel::undoLastRemoval() {
  if (!undoableRemoval_) return;
  undoTimer_.stop();
  auto ids = std::move(undoableRemoval_->ids);
  undoableRemoval_.reset();
  emit undoToastChanged();
  emit overlaysChanged();
  undoInBackground(std::move(ids));
}

// A complete undo shows no banner; the reloaded list is the feedback.
QCoro::Task<void> LibrarySidebarModel::undoInBackground(std::vector<std::int64_t> ids) {
  QPointer<LibrarySidebarModel> self(this);
  ++working_;
  auto restoring = applyInTurn(std::move(ids), &LibraryArticleSource::restore);
  const BatchOutcome outcome = co_await std::move(restoring);
  if (!self) co_return;
  --working_;
  // An undo that stopped part-way is not silent: the rest stays in the removed tab.
  if (outcome.failed) setBulkStatus(LibrarySidebarStatusTexts::restored(outcome.done, true));
  reload();
  emit refreshRequested();
}

// Works like the undo toast but with its own slot and timer, so the two can be shown and expire
// independently.
void LibrarySidebarModel::presentReimportResult(LibrarySidebarReimportPresentation::Outcome outcome) {
  reimportTimer_.stop();
  const bool had = reimportToast_.has_value();
  reimportToast_ = LibrarySidebarReimportPresentation::content(outcome);
  reimportTimer_.start();
  emit reimportToastChanged();
  if (!had) emit overlaysChanged();
  reload();
}

// A failure goes to the status banner, which has no timer here, and leaves a reimport toast
// already on show untouched.
void LibrarySidebarModel::presentReimportFailure(const QString& message) {
  setBulkStatus(LibrarySidebarReimportPresentation::failureStatus(message.toStdString()));
  reload();
}

void LibrarySidebarModel::expireReimportToast() {
  reimportTimer_.stop();
  if (!reimportToast_) return;
  reimportToast_.reset();
  emit reimportToastChanged();
  emit overlaysChanged();
}

// True means the address was handed to deps_.openUrl. An unknown id, an article without texts and
// an address the policy does not open all give false.
bool LibrarySidebarModel::openSourceUrl(qint64 id) {
  for (const ListedArticle& article : listing_->articles) {
    if (article.id != id) continue;
    const ListedTexts* texts = textsOf(article);
    auto url = texts ? ExternalLinkPolicy::openableUrl(texts->sourceUrl()) : std::nullopt;
    if (!url) return false;
    deps_.openUrl(QString::fromStdString(*url));
    return true;
  }
  return false;
}

// hasSource is true for any non-empty address while canOpenSource also needs the policy's consent,
// so an article can have a link to copy but not to open. An unknown id gives an empty map.
QVariantMap LibrarySidebarModel::menuInfo(qint64 id) const {
  for (const ListedArticle& article : listing_->articles) {
    if (article.id != id) continue;
    const ListedTexts* texts = textsOf(article);
    const std::string_view sourceUrl = texts ? texts->sourceUrl() : std::string_view();
    return {{"bucket", QString::fromUtf8(ArticleLibraryBuckets::toRaw(articleLibraryBucket(article)).data())},
            {"hasSource", !sourceUrl.empty()},
            {"canOpenSource", ExternalLinkPolicy::openableUrl(sourceUrl).has_value()}};
  }
  return {};
}

QString LibrarySidebarModel::storedTitle(qint64 id) const {
  for (const ListedArticle& article : listing_->articles) {
    if (article.id != id) continue;
    const ListedTexts* texts = textsOf(article);
    return texts ? QString::fromUtf8(texts->title()) : QString();
  }
  return {};
}

// The stored address is copied as it is, without asking ExternalLinkPolicy, unlike openSourceUrl.
bool LibrarySidebarModel::copyLink(qint64 id) {
  for (const ListedArticle& article : listing_->articles) {
    if (article.id != id) continue;
    const ListedTexts* texts = textsOf(article);
    if (!texts || texts->sourceUrl().empty()) return false;
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromUtf8(texts->sourceUrl()));
    return true;
  }
  return false;
}

// One command with two stages: with a search active it clears the search and the banner, and the
// next call, with no search left, asks for an import.
void LibrarySidebarModel::clearSearchOrImport() {
  if (LibrarySidebarListing::hasActiveSearchText(searchText_.toStdString())) {
    setSearchText(QString());
    setBulkStatus(std::nullopt);
  } else {
    emit importRequested();
  }
}

void LibrarySidebarModel::chooseTimeOrder() { setRecommendationSortEnabled(false); }

void LibrarySidebarModel::chooseRecommendationOrder() {
  setRecommendationSortEnabled(true);
  setLowRecommendationExpanded(false);
}

// Search, selection and banner are cleared before the switch, so an old filter does not hide what
// the requested tab should show. An unknown title returns early and changes nothing.
void LibrarySidebarModel::applyRequestedTab(const QString& title) {
  std::optional<ArticleLibraryBucket> requested;
  for (std::size_t i = 0; i < 3; ++i) {
    static constexpr const char* titles[] = {"收件箱", "已读完", "已移除"};
    // The position in titles is cast to the bucket, so the order must match ArticleLibraryBucket:
    // the second title gives the bucket with value 1.
    if (title == QString::fromUtf8(titles[i])) requested = static_cast<ArticleLibraryBucket>(i);
  }
  if (!requested) return;
  setSearchText(QString());
  clearSelection();
  setBulkStatus(std::nullopt);
  setTab(*requested);
  reload();  // a request follows a change elsewhere (an import, a repair): read the store again
}

}  // namespace ls
