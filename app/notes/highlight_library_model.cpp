/*
 * Feeds the highlight library's two views: a list of highlights and a nested model of cards, one
 * per article. Loaded data goes through prepare and apply into arrays that share one index;
 * refilter then derives the visible rows and, in article mode, the cards. The cards model keeps no
 * articles of its own but reads this model's ids, entries and selection, so it is reset after they
 * change. Loads and exports are coroutines that may outlast the model, so after waiting they check
 * that it still exists before touching it.
 */
#include "app/notes/highlight_library_model.h"

#include "app/services/pool_task.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

#include "core/ai/ai_snippet_highlight.h"
#include "core/log/log.h"

namespace ls {

using namespace HighlightLibraryPresentation;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

HighlightLibraryModel::HighlightLibraryModel(std::shared_ptr<HighlightLibraryServices> services, UrlOpener openUrl,
                                             QObject* parent)
    : QAbstractListModel(parent), services_(std::move(services)), openUrl_(std::move(openUrl)) {
  if (!openUrl_) openUrl_ = [](const std::string& url) { QDesktopServices::openUrl(QUrl(qs(url))); };
  cards_ = new HighlightLibraryCardsModel(*this);
  // The cards hold a plain reference to this model, so their life is tied to it as its child.
  cards_->setParent(this);
}

// Running coroutines share this flag. It is cleared here because a QPointer becomes null only
// later, in the QObject destructor, when this class's members are already gone.
HighlightLibraryModel::~HighlightLibraryModel() { *alive_ = false; }

QObject* HighlightLibraryModel::cardsObject() const { return cards_; }

int HighlightLibraryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(filtered_.size());
}

QHash<int, QByteArray> HighlightLibraryModel::roleNames() const {
  return {{HighlightIdRole, "highlightId"}, {TitleRole, "title"},       {ExcerptRole, "excerpt"},
          {NoteRole, "note"},               {TopicRole, "topic"},       {UsageRole, "usage"},
          {IsExportedRole, "isExported"},   {ActionsRole, "actions"},   {SelectedRole, "selected"}};
}

QVariant HighlightLibraryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= filtered_.size()) return {};
  // Rows are positions in filtered_, whose values index items_, keys_ and displayTopics_ alike.
  // With filtered_ holding 1 and 4, row 1 reads item 4 and topic 4.
  const std::size_t at = filtered_[static_cast<std::size_t>(index.row())];
  const HighlightLibraryItem& item = items_[at];
  switch (role) {
    case HighlightIdRole: return QVariant::fromValue<qint64>(item.highlight.id);
    case Qt::DisplayRole:
    case TitleRole: return qs(rowTitle(item));
    case ExcerptRole: return qs(item.highlight.excerpt);
    case NoteRole: return qs(item.highlight.note);
    case TopicRole: return qs(displayTopics_[at]);
    case UsageRole: return qs(item.highlight.usage);
    case IsExportedRole: return item.exportedAt.has_value();
    case ActionsRole: {
      QVariantList list;
      // The actions depend on whether the item has a source that can be opened and whether it was
      // exported before, so a row's buttons can change after an export and reload.
      for (const auto& action : HighlightLibraryRowPresentation::actions(openableSource(item).has_value(),
                                                                         item.exportedAt.has_value())) {
        QVariantMap entry;
        entry["kind"] = qs(std::string(HighlightLibraryRowPresentation::kindName(action.kind)));
        entry["label"] = qs(action.label);
        entry["systemImage"] = qs(action.systemImage);
        list.push_back(entry);
      }
      return list;
    }
    case SelectedRole: return selectedIds_.contains(item.highlight.id);
    default: return {};
  }
}

QString HighlightLibraryModel::loadState() const {
  switch (loadState_) {
    case LoadState::loading: return QStringLiteral("loading");
    case LoadState::failed: return QStringLiteral("failed");
    case LoadState::loaded: break;
  }
  return QStringLiteral("loaded");
}

// Works on its arguments alone, so it can run on a pool thread. Keys and topics get one element
// per item in item order; filtering and data() rely on that to use one index for all three.
HighlightLibraryModel::Prepared HighlightLibraryModel::prepare(std::vector<HighlightLibraryItem> items,
                                                               std::vector<KnowledgeBaseEntry> entries) {
  Prepared prepared{std::move(items), std::move(entries), {}, {}, {}};
  prepared.keys.reserve(prepared.items.size());
  prepared.topics.reserve(prepared.items.size());
  for (const auto& item : prepared.items) {
    prepared.keys.push_back(HighlightLibrarySearchPresentation::key(item));
    prepared.topics.push_back(displayTopic(item));
  }
  // The topic menu's entries, made here off the interface thread: each reading of them went over
  // every highlight.
  for (const auto& topic : topicMenuEntries(prepared.items)) prepared.menuTopics << qs(topic);
  return prepared;
}

void HighlightLibraryModel::setItems(std::vector<HighlightLibraryItem> items, std::vector<KnowledgeBaseEntry> entries) {
  apply(prepare(std::move(items), std::move(entries)));
}

// Takes over the prepared arrays together, since their indexes must match, and ends with refilter
// because filtered_ still holds positions in the old items.
void HighlightLibraryModel::apply(Prepared prepared) {
  loadState_ = LoadState::loaded;
  items_ = std::move(prepared.items);
  entries_ = std::move(prepared.entries);
  keys_ = std::move(prepared.keys);
  displayTopics_ = std::move(prepared.topics);
  menuTopics_ = std::move(prepared.menuTopics);
  emit itemsChanged();
  emit topicMenuChanged();
  refilter();
}

// The pointers lead into items_ and last only until it is replaced. The cards keep them in their
// groups, which is why a new load has to be followed by a refilter.
std::vector<const HighlightLibraryItem*> HighlightLibraryModel::filteredItems() const {
  std::vector<const HighlightLibraryItem*> listed;
  listed.reserve(filtered_.size());
  for (std::size_t at : filtered_) listed.push_back(&items_[at]);
  return listed;
}

// The one place that rebuilds the visible rows, called after a change of data, filter or mode. The
// selection is left alone, so ids hidden by a filter stay selected.
void HighlightLibraryModel::refilter() {
  const std::string query = HighlightLibrarySearchPresentation::preparedQuery(searchText_.toStdString());
  const std::string topic = topicFilter_.toStdString();
  beginResetModel();
  filtered_ = HighlightLibrarySearchPresentation::filtered(keys_, displayTopics_, query, topic);
  // The anchor is a row number, and after filtering that number may stand for another highlight.
  anchorRow_ = -1;
  endResetModel();
  // The cards are grouped only when they are shown; the row list is all a keystroke pays for.
  articleIds_ = byArticle_ ? HighlightLibraryPresentation::sortedArticleIds(filteredItems()) : std::vector<std::int64_t>{};
  // Comes after articleIds_ and filtered_ are set, because the cards take their rows from the
  // first and their groups from the second.
  cards_->reset();
  emit listChanged();
}

void HighlightLibraryModel::setSearchText(const QString& text) {
  // The same text again does no work, so the view is not reset and the anchor row survives.
  if (text == searchText_) return;
  searchText_ = text;
  emit filtersChanged();
  refilter();
}

void HighlightLibraryModel::setTopicFilter(const QString& topic) {
  if (topic == topicFilter_) return;
  topicFilter_ = topic;
  emit filtersChanged();
  // The menu's current index is worked out from the filter, so it changes too although the entries
  // do not.
  emit topicMenuChanged();
  refilter();
}

QStringList HighlightLibraryModel::topics() const { return menuTopics_; }

// Index 0 stands for no filter, so the topics are shifted by one: with topics A and B, filter B is
// found at 1 and gives 2. A filter whose topic is no longer in the menu gives -1.
int HighlightLibraryModel::topicMenuIndex() const {
  if (topicFilter_.isEmpty()) return 0;
  const qsizetype at = topics().indexOf(topicFilter_);
  return at < 0 ? -1 : int(at) + 1;
}

void HighlightLibraryModel::setByArticle(bool byArticle) {
  if (byArticle == byArticle_) return;
  byArticle_ = byArticle;
  anchorRow_ = -1;
  emit modeChanged();
  refilter();
  // The two modes have separate selections, and both are kept. The bar now reads the other one, so
  // its visibility may change without any id being selected.
  emit selectionChanged();
}

std::optional<HighlightLibraryEmptyStateContent> HighlightLibraryModel::emptyState() const {
  // The rows decide first: while something is listed there is no empty state, whatever the filters
  // are. Otherwise the choice depends on whether the library holds items and whether a filter is
  // active.
  if (!filtered_.empty()) return std::nullopt;
  return HighlightLibraryEmptyStateContent::choose(!items_.empty(),
                                                   hasActiveFilters(searchText_.toStdString(), topicFilter_.toStdString()));
}

QString HighlightLibraryModel::emptyTitle() const {
  auto state = emptyState();
  return state ? qs(state->title) : QString();
}
QString HighlightLibraryModel::emptyMessage() const {
  auto state = emptyState();
  return state ? qs(state->message) : QString();
}
QString HighlightLibraryModel::emptySymbol() const {
  auto state = emptyState();
  return state ? qs(state->systemImage) : QString();
}
QString HighlightLibraryModel::emptyActionLabel() const {
  auto state = emptyState();
  return state && state->primaryActionLabel ? qs(*state->primaryActionLabel) : QString();
}

bool HighlightLibraryModel::showsSelectionBar() const {
  return byArticle_ ? !selectedArticleIds_.empty() : !selectedIds_.empty();
}

QString HighlightLibraryModel::selectionBarLabel() const {
  return byArticle_ ? QStringLiteral("批量生成文章包") : QStringLiteral("导出选中到 Obsidian");
}

void HighlightLibraryModel::clearFilters() {
  // Noted before the texts are cleared, since afterwards it could not be told whether the filters
  // had changed.
  const bool filters = !searchText_.isEmpty() || !topicFilter_.isEmpty();
  searchText_.clear();
  topicFilter_.clear();
  selectedIds_.clear();
  setExportStatus(std::nullopt, false);
  if (filters) {
    emit filtersChanged();
    emit topicMenuChanged();
  }
  // Runs even when no filter was set, and after the selection is cleared, so the reset rows read
  // their new selected state.
  refilter();
  emit selectionChanged();
}

void HighlightLibraryModel::reload() {
  // Gives this load a number. A later reload raises the counter, and an older one that comes back
  // then drops its result.
  const std::uint64_t generation = ++loadGeneration_;
  if (!services_) {
    setItems({}, {});
    emit settled();
    return;
  }
  // The coroutine takes what it needs as parameters, which are copied into its frame. Captures
  // would belong to the temporary lambda and be gone after the first suspension.
  [](QPointer<HighlightLibraryModel> self, std::shared_ptr<HighlightLibraryServices> services,
     std::shared_ptr<bool> alive, std::uint64_t generation) -> QCoro::Task<void> {
    std::vector<HighlightLibraryItem> items;
    std::vector<KnowledgeBaseEntry> entries;
    bool failed = false;
    try {
      auto pending = services->highlightLibrary();
      items = co_await std::move(pending);
    } catch (const std::exception& error) {
      logger("notes").error(std::string("highlight library list failed: ") + error.what());
      items.clear();
      failed = true;
    }
    try {
      auto pending = services->knowledgeBaseEntries();
      entries = co_await std::move(pending);
    } catch (const std::exception&) {
      // A failed read of the entries does not fail the load: the highlights still show, and the
      // cards merely lack suggested topics and their settled mark.
      entries.clear();
    }
    // The model may have gone or started a newer load during the waits. Existence is tested before
    // the generation is read, and an overtaken load leaves the settled signal to the newer one.
    if (!*alive || !self || self->loadGeneration_ != generation) co_return;
    // The search keys of a few thousand highlights are made on the pool, not in the window's frame.
    auto preparing = runOnPool([items = std::move(items), entries = std::move(entries)]() mutable {
      return prepare(std::move(items), std::move(entries));
    });
    Prepared prepared = co_await std::move(preparing);
    // Checked again because preparing on the pool was another wait.
    if (!*alive || !self || self->loadGeneration_ != generation) co_return;
    self->apply(std::move(prepared));
    // Said as a failure, not as a library without highlights.
    if (failed) {
      // apply() has just set the state to loaded and sent listChanged, so the failure is set after
      // it and the signal is sent a second time.
      self->loadState_ = LoadState::failed;
      emit self->listChanged();
    }
    emit self->settled();
  }(this, services_, alive_, generation);
}

// The row counts cards in article mode and highlights otherwise. Extending adds a range from the
// anchor, toggling flips one id, and a plain click replaces the selection.
void HighlightLibraryModel::select(int row, bool toggle, bool extend) {
  std::set<std::int64_t>& selection = byArticle_ ? selectedArticleIds_ : selectedIds_;
  const int count = byArticle_ ? static_cast<int>(articleIds_.size()) : static_cast<int>(filtered_.size());
  if (row < 0 || row >= count) return;
  auto idAt = [&](int r) {
    return byArticle_ ? articleIds_[static_cast<std::size_t>(r)] : items_[filtered_[static_cast<std::size_t>(r)]].highlight.id;
  };
  const std::int64_t id = idAt(row);
  // Without a usable anchor, extending falls through to a toggle or a plain selection, which then
  // sets one.
  if (extend && anchorRow_ >= 0 && anchorRow_ < count) {
    // Adds to the selection and leaves the anchor in place. With the anchor at 2, extending to 5
    // selects rows 2 to 5; extending to 0 next adds 0 and 1 and keeps the others.
    for (int r = std::min(anchorRow_, row); r <= std::max(anchorRow_, row); ++r) selection.insert(idAt(r));
  } else if (toggle) {
    if (!selection.erase(id)) selection.insert(id);
    anchorRow_ = row;
  } else {
    selection = {id};
    anchorRow_ = row;
  }
  if (byArticle_) {
    cards_->selectionChanged();
  } else if (!filtered_.empty()) {
    // Replacing the selection can change rows far from the clicked one, so the whole range is
    // announced, but for this role alone.
    emit dataChanged(index(0), index(static_cast<int>(filtered_.size()) - 1), {SelectedRole});
  }
  emit selectionChanged();
}

// Runs a row action by its name. A name that is not recognised counts as a jump to the source.
void HighlightLibraryModel::perform(const QString& kind, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= filtered_.size()) return;
  const HighlightLibraryItem& item = items_[filtered_[static_cast<std::size_t>(row)]];
  switch (HighlightLibraryRowPresentation::kindFromName(kind.toStdString())
              .value_or(HighlightLibraryRowActionKind::jumpToSource)) {
    case HighlightLibraryRowActionKind::jumpToSource:
      // A fresh id makes two jumps to the same highlight distinguishable.
      emit jumpRequested(QUuid::createUuid().toString(QUuid::WithoutBraces), item.highlight.articleId,
                         qs(item.highlight.excerpt));
      break;
    case HighlightLibraryRowActionKind::exportHighlight: exportItem(item); break;
    case HighlightLibraryRowActionKind::openSource:
      if (auto url = openableSource(item)) openUrl_(*url);
      break;
  }
}

void HighlightLibraryModel::openCardSource(int cardRow) {
  if (cardRow < 0 || static_cast<std::size_t>(cardRow) >= articleIds_.size()) return;
  // Looking up by index adds an empty group when the article has none, which the next check
  // catches. The first highlight of the group supplies the source.
  const auto& group = cards_->groups_[articleIds_[static_cast<std::size_t>(cardRow)]];
  if (group.empty()) return;
  if (auto url = openableSource(*group.front())) openUrl_(*url);
}

void HighlightLibraryModel::setExportStatus(std::optional<QString> text, bool failure) {
  // Signals only when the text or the failure flag differs, so repeating a status is silent.
  if (text == exportStatus_ && failure == exportStatusIsFailure_) return;
  exportStatus_ = std::move(text);
  exportStatusIsFailure_ = failure;
  emit exportStatusChanged();
}

void HighlightLibraryModel::setExporting(bool exporting) {
  if (exporting == exporting_) return;
  exporting_ = exporting;
  emit exportingChanged();
}

void HighlightLibraryModel::exportRow(int row) { perform(QStringLiteral("export"), row); }

void HighlightLibraryModel::exportItem(const HighlightLibraryItem& item) {
  // One flag covers single and batch exports, so a second one asked for meanwhile is ignored, not
  // queued.
  if (exporting_ || !services_) return;
  setExporting(true);
  // The id and the exported flag are passed as values because the item lives in items_, which a
  // reload may replace during the wait. The flag is the state before this export, which the status
  // wording needs.
  [](QPointer<HighlightLibraryModel> self, std::shared_ptr<HighlightLibraryServices> services,
     std::shared_ptr<bool> alive, std::int64_t highlightId, bool wasExported) -> QCoro::Task<void> {
    bool failed = false;
    try {
      auto pending = services->exportHighlight(highlightId);
      co_await std::move(pending);
    } catch (const std::exception&) {
      failed = true;
    }
    if (!*alive || !self) co_return;
    // Cleared on failure as well, or no further export could start.
    self->setExporting(false);
    self->setExportStatus(qs(singleExportStatus(failed, wasExported)), failed);
    // The reload says when it has settled.
    if (failed) emit self->settled();
    else self->reload();
  }(this, services_, alive_, item.highlight.id, item.exportedAt.has_value());
}

void HighlightLibraryModel::batchExport() {
  if (byArticle_) batchExportArticles();
  else batchExportHighlights();
}

void HighlightLibraryModel::batchExportHighlights() {
  if (exporting_ || !services_) return;
  setExporting(true);
  // Copied from an ordered set, so the ids go out in ascending order. Selected highlights that a
  // filter hides at the moment are included.
  std::vector<std::int64_t> ids(selectedIds_.begin(), selectedIds_.end());
  [](QPointer<HighlightLibraryModel> self, std::shared_ptr<HighlightLibraryServices> services,
     std::shared_ptr<bool> alive, std::vector<std::int64_t> ids) -> QCoro::Task<void> {
    // Stays empty when the whole batch threw. A result with some failures still reports its count,
    // but the status is marked as a failure.
    std::optional<ExportResult> result;
    try {
      auto pending = services->exportHighlights(std::move(ids));
      result = co_await std::move(pending);
    } catch (const std::exception&) {
      result.reset();
    }
    if (!*alive || !self) co_return;
    self->setExporting(false);
    // A library that cannot be read fails the whole batch: that is a failure, not silence.
    if (result) self->setExportStatus(qs(batchHighlightStatus(result->count, result->failures.size())),
                                      !result->failures.empty());
    else self->setExportStatus(qs(singleExportStatus(true, false)), true);
    self->selectedIds_.clear();
    emit self->selectionChanged();
    self->reload();
  }(this, services_, alive_, std::move(ids));
}

void HighlightLibraryModel::batchExportArticles() {
  if (exporting_ || !services_) return;
  setExporting(true);
  std::vector<std::int64_t> ids(selectedArticleIds_.begin(), selectedArticleIds_.end());
  // The run finishes its articles even when the panel closes meanwhile.
  [](QPointer<HighlightLibraryModel> self, std::shared_ptr<HighlightLibraryServices> services,
     std::shared_ptr<bool> alive, std::vector<std::int64_t> ids) -> QCoro::Task<void> {
    int generated = 0;
    int failed = 0;
    // Packages are made one after another, and one that throws is counted without stopping the
    // rest. With three articles and one failure the status gets 2 and 1 and is marked as a
    // failure.
    for (std::int64_t articleId : ids) {
      try {
        auto pending = services->exportArticlePackage(articleId);
        co_await std::move(pending);
        ++generated;
      } catch (const std::exception&) {
        ++failed;
      }
    }
    // Tested after the loop and not within it; if the model has gone, the counts are dropped.
    if (!*alive || !self) co_return;
    self->setExporting(false);
    self->setExportStatus(qs(articlePackageStatus(generated, failed)), failed > 0);
    self->selectedArticleIds_.clear();
    // The cards are a model of their own and have to be told separately to redraw their selected
    // state.
    self->cards_->selectionChanged();
    emit self->selectionChanged();
    self->reload();
  }(this, services_, alive_, std::move(ids));
}

// --- cards ---

HighlightLibraryCardsModel::HighlightLibraryCardsModel(HighlightLibraryModel& library) : library_(library) {}

int HighlightLibraryCardsModel::rowCount(const QModelIndex& parent) const {
  // articleIds_ is empty in list mode, so the cards then have no rows.
  return parent.isValid() ? 0 : static_cast<int>(library_.articleIds_.size());
}

QHash<int, QByteArray> HighlightLibraryCardsModel::roleNames() const {
  return {{ArticleIdRole, "articleId"},         {TitleRole, "title"},     {TopicRole, "topic"},
          {TopicIsSuggestedRole, "topicIsSuggested"}, {SettledRole, "settled"}, {CountRole, "countText"},
          {HasSourceRole, "hasSource"},         {ExcerptsRole, "excerpts"}, {MoreRole, "moreText"},
          {ExpandedRole, "expanded"},           {SelectedRole, "selected"}};
}

QVariant HighlightLibraryCardsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= library_.articleIds_.size()) return {};
  const std::int64_t articleId = library_.articleIds_[static_cast<std::size_t>(index.row())];
  auto found = groups_.find(articleId);
  // A shared empty list lets items be a reference in both cases, without copying a group on each
  // read.
  static const std::vector<const HighlightLibraryItem*> none;
  const auto& items = found == groups_.end() ? none : found->second;
  const KnowledgeBaseEntry* entry = nullptr;
  for (const auto& candidate : library_.entries_)
    if (candidate.articleId == articleId) {
      entry = &candidate;
      break;
    }
  switch (role) {
    case ArticleIdRole: return QVariant::fromValue<qint64>(articleId);
    case Qt::DisplayRole:
    case TitleRole: return items.empty() ? QStringLiteral("（无标题）") : qs(items.front()->articleTitle);
    case TopicRole:
      // A suggested topic from the knowledge base goes before the article's own; without one, the
      // first highlight's article topic is shown.
      if (entry && !entry->suggestedTopic.empty()) return qs(entry->suggestedTopic);
      return items.empty() ? QString() : qs(items.front()->articleTopic);
    case TopicIsSuggestedRole: return entry && !entry->suggestedTopic.empty();
    case SettledRole: return entry && entry->exportStatus == KnowledgeBaseExportStatus::exported;
    case CountRole: return qs(cardCount(items.size()));
    case HasSourceRole: return !items.empty() && !items.front()->articleSourceUrl.empty();
    case ExcerptsRole: {
      QStringList excerpts;
      // Shows at most three excerpts. The line below them is made from the full count, so with
      // five highlights it is given 5 and not 2.
      for (std::size_t i = 0; i < items.size() && i < 3; ++i) excerpts << qs("• " + items[i]->highlight.excerpt);
      return excerpts;
    }
    case MoreRole: {
      auto more = cardMoreLine(items.size());
      return more ? qs(*more) : QString();
    }
    case ExpandedRole: return !collapsed_.contains(articleId);
    case SelectedRole: return library_.selectedArticleIds_.contains(articleId);
    default: return {};
  }
}

void HighlightLibraryCardsModel::toggleExpanded(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= library_.articleIds_.size()) return;
  const std::int64_t articleId = library_.articleIds_[static_cast<std::size_t>(row)];
  // The set holds the collapsed cards, so an article not seen before starts expanded.
  if (!collapsed_.erase(articleId)) collapsed_.insert(articleId);
  emit dataChanged(index(row), index(row), {ExpandedRole});
}

// Groups the filtered highlights by article, keeping their order within a group. The old groups
// must go on each refilter because they point into items_.
void HighlightLibraryCardsModel::reset() {
  beginResetModel();
  groups_.clear();
  if (library_.byArticle_)
    for (const HighlightLibraryItem* item : library_.filteredItems()) groups_[item->highlight.articleId].push_back(item);
  // A card that left the list comes back expanded.
  std::erase_if(collapsed_, [&](std::int64_t id) { return !groups_.contains(id); });
  endResetModel();
}

void HighlightLibraryCardsModel::selectionChanged() {
  // Without rows the last index would be -1, which is no valid range to announce.
  if (!library_.articleIds_.empty())
    emit dataChanged(index(0), index(static_cast<int>(library_.articleIds_.size()) - 1), {SelectedRole});
}

}  // namespace ls
