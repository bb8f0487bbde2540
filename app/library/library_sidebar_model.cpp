#include "app/library/library_sidebar_model.h"

#include <QDesktopServices>
#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

#include "app/services/article_library_buckets.h"
#include "app/services/freed_memory.h"
#include "app/library/article_row_presentation.h"
#include "app/ui/external_link_policy.h"
#include "app/library/favicon_loader.h"
#include "app/ui/import_outcome_policies.h"
#include "core/log/log.h"
#include "app/library/library_article_source.h"
#include "app/library/library_sidebar_recommendation_presentation.h"
#include "app/library/source_icon_rules.h"
#include "core/text/text.h"
#include "core/time/calendar.h"

namespace ls {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
QVariant optionalText(const std::optional<std::string>& text) { return text ? QVariant(qs(*text)) : QVariant(); }

constexpr std::array<const char*, 3> kTabTitles = {"收件箱", "已读完", "已移除"};

// From this many rows in both lists, another list replaces the rows shown in place: more than a
// window shows, so that the rows taken out or put in at the end are out of sight.
constexpr std::size_t kReplacedInPlaceFrom = 100;

// Row texts and topic labels made for this many articles at most; the oldest go first. Several
// windows' worth, so that scrolling back a little finds them, while scrolling through a whole
// library keeps no more than this.
constexpr std::size_t kRowCachesKept = 400;

// Over a listing without texts, a list's first rows come with it, so that the top of a new list
// shows whole at once; the rows further down fetch theirs as they come into sight.
constexpr std::size_t kFirstRowsFetched = 100;
constexpr std::size_t kFetchedKept = kRowCachesKept + kFirstRowsFetched;

}  // namespace

// Texts of one article that do not depend on the tab, made on first display.
struct LibrarySidebarModel::RowTexts {
  QString title;
  QString hostKey;
  QString tileLetter;
  double tileHue = 0;
  QString iconTooltip;
  QVariant sourceLabel;
  QVariant weChatGroupBadge;
  bool importBadge = false;
  QString importBadgeReason;
  QString siteIconUrl;
  QVariant highlightLabel;
  QVariant progressLabel;
  bool canOpenSource = false;
};

LibrarySidebarModel::LibrarySidebarModel(Dependencies dependencies, QObject* parent)
    : QAbstractListModel(parent), deps_(std::move(dependencies)) {
  if (!deps_.topicResolver) deps_.topicResolver = [](const Article& article) { return ArticleRowPresentation::topicLabel(article); };
  if (!deps_.now) deps_.now = [] { return std::chrono::system_clock::now(); };
  if (!deps_.openUrl) deps_.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
  if (deps_.readSmartSort) recommendationSortEnabled_ = deps_.readSmartSort();
  undoTimer_.setSingleShot(true);
  undoTimer_.setInterval(deps_.toastMilliseconds);
  reimportTimer_.setSingleShot(true);
  reimportTimer_.setInterval(deps_.toastMilliseconds);
  connect(&undoTimer_, &QTimer::timeout, this, &LibrarySidebarModel::expireUndoToast);
  connect(&reimportTimer_, &QTimer::timeout, this, &LibrarySidebarModel::expireReimportToast);
  rereadTimer_.setSingleShot(true);
  rereadTimer_.setInterval(deps_.storeRereadMilliseconds);
  connect(&rereadTimer_, &QTimer::timeout, this, [this] { readInBackground(false); });
}

LibrarySidebarModel::~LibrarySidebarModel() = default;

void LibrarySidebarModel::setSiteIcons(Dependencies::SiteIcons mode) {
  if (mode == deps_.siteIcons) return;
  deps_.siteIcons = mode;
  texts_.clear();
  textsMade_.clear();
  if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {SiteIconUrlRole});
}

int LibrarySidebarModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> LibrarySidebarModel::roleNames() const {
  return {
      {ArticleIdRole, "articleId"},         {TitleRole, "title"},
      {SourceUrlRole, "sourceUrl"},         {HostKeyRole, "hostKey"},
      {TileLetterRole, "tileLetter"},       {TileHueRole, "tileHue"},
      {IconTooltipRole, "iconTooltip"},     {SourceLabelRole, "sourceLabel"},
      {WeChatGroupBadgeRole, "weChatGroupBadge"}, {ImportBadgeRole, "importBadge"},
      {ImportBadgeReasonRole, "importBadgeReason"}, {HighlightLabelRole, "highlightLabel"},
      {ProgressLabelRole, "progressLabel"}, {TopicLabelRole, "topicLabel"},
      {HoverReasonRole, "hoverReason"},     {SectionRole, "section"},
      {CheckedRole, "checked"},             {IsOpenRole, "isOpen"},
      {SiteIconUrlRole, "siteIconUrl"},   {SectionHeadingRole, "sectionHeading"},
      {CanOpenSourceRole, "canOpenSource"}, {BucketRole, "bucket"},
  };
}

const ListedTexts* LibrarySidebarModel::textsOf(const ListedArticle& article) const {
  if (listing_->keepsTexts) return &article.texts;
  const auto found = fetched_.find(article.id);
  // Texts of a later revision than the listing's are the newer ones.
  if (found == fetched_.end() || found->second.revision < article.updatedAt) requestTexts(article.id);
  return found == fetched_.end() ? nullptr : &found->second.texts;
}

template <class Use>
auto LibrarySidebarModel::withTexts(const ListedArticle& article, const Use& use) const {
  if (listing_->keepsTexts) return use(article);
  ListedArticle whole = article;
  if (const ListedTexts* texts = textsOf(article)) whole.texts = *texts;
  return use(whole);
}

void LibrarySidebarModel::requestTexts(std::int64_t id) const {
  if (!fetching_.insert(id).second) return;
  wanted_.push_back(id);
  // The rows a view binds in one go are read together.
  if (wanted_.size() == 1)
    QTimer::singleShot(0, const_cast<LibrarySidebarModel*>(this), &LibrarySidebarModel::fetchWanted);
}

LibrarySidebarModel::FetchedTexts LibrarySidebarModel::fetchedOf(const ListedArticle& article) {
  return FetchedTexts{article.id, article.updatedAt, article.texts};
}

void LibrarySidebarModel::fetchWanted() {
  std::vector<std::int64_t> ids = std::exchange(wanted_, {});
  if (ids.empty()) return;
  ++working_;
  auto* watcher = new QFutureWatcher<std::vector<FetchedTexts>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ids] {
    watcher->deleteLater();
    --working_;
    for (std::int64_t id : ids) fetching_.erase(id);
    retext(takeFetched(watcher->future().takeResult()));
  });
  watcher->setFuture(QtConcurrent::run([source = deps_.source, ids] { return readTexts(*source, ids); }));
}

std::vector<std::int64_t> LibrarySidebarModel::takeFetched(std::vector<FetchedTexts> fetched) {
  std::vector<std::int64_t> changed;
  for (FetchedTexts& texts : fetched) {
    auto [at, added] = fetched_.try_emplace(texts.id);
    if (added) {
      fetchedOrder_.push_back(texts.id);
    } else if (at->second.revision > texts.revision) {
      continue;  // a later read's are in
    } else if (at->second.texts == texts.texts) {
      at->second.revision = texts.revision;
      continue;
    }
    at->second = std::move(texts);
    changed.push_back(at->first);
  }
  while (fetchedOrder_.size() > kFetchedKept) {
    fetched_.erase(fetchedOrder_.front());
    fetchedOrder_.pop_front();
  }
  return changed;
}

void LibrarySidebarModel::retext(const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return;
  const std::set<std::int64_t> retexted(ids.begin(), ids.end());
  for (std::size_t row = 0; row < rowIds_.size();) {
    if (!retexted.contains(rowIds_[row])) {
      ++row;
      continue;
    }
    std::size_t end = row;
    while (end + 1 < rowIds_.size() && retexted.contains(rowIds_[end + 1])) ++end;
    for (std::size_t at = row; at <= end; ++at) texts_.erase(rows_[at]);
    emit dataChanged(index(int(row)), index(int(end)), {});
    row = end + 1;
  }
}

std::map<std::int64_t, Timestamp> LibrarySidebarModel::knownTexts() const {
  std::map<std::int64_t, Timestamp> known;
  for (const auto& [id, texts] : fetched_) known.emplace(id, texts.revision);
  return known;
}

const LibrarySidebarModel::RowTexts& LibrarySidebarModel::textsFor(std::size_t index) const {
  if (const auto made = texts_.find(index); made != texts_.end()) return *made->second;
  const ListedArticle& listed = listing_->articles[index];
  const ListedTexts* own = textsOf(listed);
  if (!own) {
    // Blank until they come, and kept nowhere, so that the row is worked out then.
    static const RowTexts waiting;
    return waiting;
  }
  ListedArticle whole;
  if (!listing_->keepsTexts) {
    whole = listed;
    whole.texts = *own;
  }
  const ListedArticle& article = listing_->keepsTexts ? listed : whole;
  auto texts = std::make_unique<RowTexts>();
  texts->title = qs(ArticleRowPresentation::displayTitle(article));
  const std::string host = SourceIconRules::hostKey(article.texts.sourceUrl());
  texts->hostKey = qs(host);
  texts->tileLetter = qs(SourceIconRules::tileLetter(host));
  texts->tileHue = SourceIconRules::tileHue(host);
  texts->iconTooltip = qs(SourceIconRules::tooltip(host));
  using SiteIcons = Dependencies::SiteIcons;
  const bool shipped = BundledFavicons::hostToAsset().contains(BundledFavicons::bundleKey(host));
  if (!host.empty() && (deps_.siteIcons == SiteIcons::all || (deps_.siteIcons == SiteIcons::shipped && shipped)))
    texts->siteIconUrl = QStringLiteral("image://siteicon/") + qs(host);
  const std::optional<std::string> progress =
      ArticleRowPresentation::progressPercentLabel(positionOf(*listing_, article.id));
  const bool founder = deps_.founderFeaturesEnabled && deps_.founderFeaturesEnabled();
  const std::vector<ImportWarning> warnings = article.importWarnings;
  const ArticleRowMarks marks = ArticleRowPresentation::marks(article, founder, progress,
                                                              ImportWarningPresentation::primaryReviewReason(warnings));
  texts->sourceLabel = optionalText(marks.sourceLabel);
  texts->weChatGroupBadge = optionalText(marks.weChatGroupBadge);
  texts->importBadge = marks.importBadge.has_value();
  if (marks.importBadge) texts->importBadgeReason = qs(marks.importBadge->reason);
  texts->highlightLabel = optionalText(marks.highlightCountLabel);
  texts->progressLabel = optionalText(marks.progressLabel);
  texts->canOpenSource = ExternalLinkPolicy::openableUrl(article.texts.sourceUrl()).has_value();
  const RowTexts& made = *(texts_[index] = std::move(texts));
  textsMade_.push_back(index);
  while (textsMade_.size() > kRowCachesKept) {
    // An index made again after it was dropped is here twice: the making just returned stays.
    if (textsMade_.front() != index) texts_.erase(textsMade_.front());
    textsMade_.pop_front();
  }
  return made;
}

QVariant LibrarySidebarModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
  const std::size_t articleIndex = rows_[static_cast<std::size_t>(index.row())];
  const ListedArticle& article = listing_->articles[articleIndex];
  switch (role) {
    case ArticleIdRole: return QVariant::fromValue<qint64>(article.id);
    case SourceUrlRole: {
      const ListedTexts* texts = textsOf(article);
      return texts ? QString::fromUtf8(texts->sourceUrl()) : QString();
    }
    case SectionRole: return sectionLabels_[sections_[static_cast<std::size_t>(index.row())]];
    case SectionHeadingRole: {
      const auto row = static_cast<std::size_t>(index.row());
      return row == 0 || sections_[row] != sections_[row - 1] ? sectionLabels_[sections_[row]] : QString();
    }
    case CheckedRole: return bulk_.contains(article.id);
    case IsOpenRole: return openArticleId_ == article.id;
    case BucketRole: return qs(std::string(ArticleLibraryBuckets::toRaw(articleLibraryBucket(article))));
    case HoverReasonRole:
      if (!showsRecommendationSections()) return QString();
      return withTexts(article, [this](const ListedArticle& whole) {
        return qs(LibrarySidebarRecommendationPresentation::hoverReason(whole, deps_.now()));
      });
    case TopicLabelRole: {
      requestTopic(articleIndex);
      auto it = topics_.find(article.id);
      return it == topics_.end() ? QVariant() : optionalText(it->second.label);
    }
    default: break;
  }
  const RowTexts& texts = textsFor(articleIndex);
  switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return texts.title;
    case HostKeyRole: return texts.hostKey;
    case TileLetterRole: return texts.tileLetter;
    case TileHueRole: return texts.tileHue;
    case SiteIconUrlRole: return texts.siteIconUrl;
    case IconTooltipRole: return texts.iconTooltip;
    case SourceLabelRole: return texts.sourceLabel;
    case WeChatGroupBadgeRole: return texts.weChatGroupBadge;
    case ImportBadgeRole: return texts.importBadge;
    case ImportBadgeReasonRole: return texts.importBadgeReason;
    case HighlightLabelRole: return texts.highlightLabel;
    case ProgressLabelRole: return texts.progressLabel;
    case CanOpenSourceRole: return texts.canOpenSource;
    default: return {};
  }
}

// One resolution per article revision; the previous label stays until the new one lands, and a
// result for a revision that is no longer wanted is dropped.
void LibrarySidebarModel::requestTopic(std::size_t articleIndex) const {
  const ListedArticle& article = listing_->articles[articleIndex];
  auto [at, added] = topics_.try_emplace(article.id);
  TopicEntry& entry = at->second;
  if (entry.resolved && entry.resolvedRevision == article.updatedAt) return;
  if (entry.resolvingRevision == article.updatedAt) return;
  entry.resolvingRevision = article.updatedAt;
  if (added) {
    topicsMade_.push_back(article.id);
    // One still being resolved stays (its answer finds it) and goes to the back.
    for (std::size_t looked = 0; topicsMade_.size() > kRowCachesKept && looked < topicsMade_.size(); ++looked) {
      const std::int64_t oldest = topicsMade_.front();
      topicsMade_.pop_front();
      auto old = topics_.find(oldest);
      if (old == topics_.end()) continue;
      if (old->second.resolvingRevision) {
        topicsMade_.push_back(oldest);
        continue;
      }
      topics_.erase(old);
    }
  }
  auto* self = const_cast<LibrarySidebarModel*>(this);
  auto* watcher = new QFutureWatcher<std::optional<std::string>>(self);
  const std::int64_t id = article.id;
  const Timestamp revision = article.updatedAt;
  connect(watcher, &QFutureWatcherBase::finished, self, [self, watcher, id, revision] {
    self->topicResolved(id, revision, watcher->result());
    watcher->deleteLater();
  });
  // The list keeps no excerpt or stored topic: the row's article is read whole for its label.
  watcher->setFuture(QtConcurrent::run([resolver = deps_.topicResolver, source = deps_.source, listed = article] {
    std::optional<Article> whole;
    try {
      whole = source->summary(listed.id);
    } catch (const std::exception&) {
      // Labelled from what the list holds.
    }
    return resolver(whole ? *whole : LibrarySidebarListing::wholeOf(listed));
  }));
}

void LibrarySidebarModel::topicResolved(std::int64_t id, Timestamp revision, std::optional<std::string> label) {
  auto it = topics_.find(id);
  if (it == topics_.end() || it->second.resolvingRevision != revision) return;
  TopicEntry& entry = it->second;
  const bool changed = entry.label != label;
  entry.label = std::move(label);
  entry.resolved = true;
  entry.resolvedRevision = revision;
  entry.resolvingRevision.reset();
  if (changed) emitRowChanged(id, {TopicLabelRole});
}

int LibrarySidebarModel::rowOfArticle(std::int64_t id) const {
  const auto found = std::find(rowIds_.begin(), rowIds_.end(), id);
  return found == rowIds_.end() ? -1 : static_cast<int>(found - rowIds_.begin());
}

void LibrarySidebarModel::emitRowChanged(std::int64_t id, const QList<int>& roles) {
  const int row = rowOfArticle(id);
  if (row < 0) return;
  const QModelIndex at = index(row);
  emit dataChanged(at, at, roles);
}

// The rows the list shows and their sections, made from the loaded articles and the filters.
struct LibrarySidebarModel::Shown {
  std::vector<std::size_t> filtered;
  std::vector<std::size_t> rows;
  // Per row, its section's place in sectionLabels: a label per row took 24 bytes of every row.
  std::vector<std::uint8_t> sections;
  std::vector<QString> sectionLabels;
  std::size_t lowCount = 0;
  bool lowFolded = false;
  // Rows of a fresh read: which of its articles, by index, read differently (the article or its
  // reading position) from the same article in `comparedWith`. Worked out on the worker, as
  // comparing every kept row took 6 to 9 ms of the interface thread over 20 000 rows. Not owned,
  // so that the listing it names is still freed behind the interface.
  std::weak_ptr<const Listing> comparedWith;
  std::vector<bool> differs;
  // Over articles without texts, those of rows to be shown, read with the list.
  std::vector<FetchedTexts> texts;
};

// One read of the whole library with the search keys, the reading positions, the tab counts and
// the rows for the filters asked with, all made on a worker: over thousands of articles, listing
// them again would not fit in a frame.
struct LibrarySidebarModel::Loaded {
  std::vector<ListedArticle> articles;
  LibrarySidebarListing::SearchKeys keys;
  std::map<std::int64_t, double> positions;
  std::array<std::int64_t, 3> counts{};
  Filters filters;
  Shown shown;
  bool failed = false;
  bool keepsTexts = true;
};

namespace {

std::optional<double> positionIn(const std::map<std::int64_t, double>& positions, std::int64_t id) {
  const auto position = positions.find(id);
  return position == positions.end() ? std::nullopt : std::optional<double>(position->second);
}

// Whether a row listed from `was` must be read again in full for `is`: the article or its reading
// position changed.
bool readsDifferently(const ListedArticle& was, const std::map<std::int64_t, double>& wasPositions,
                      const ListedArticle& is, const std::map<std::int64_t, double>& isPositions) {
  return !(was == is) || positionIn(wasPositions, was.id) != positionIn(isPositions, is.id);
}

// Where each of a listing's articles is, by id.
class IndexById {
 public:
  explicit IndexById(const std::vector<ListedArticle>& articles) {
    byId_.reserve(articles.size());
    for (std::size_t i = 0; i < articles.size(); ++i) byId_.emplace_back(articles[i].id, i);
    std::sort(byId_.begin(), byId_.end());
  }
  std::optional<std::size_t> find(std::int64_t id) const {
    const auto found = std::lower_bound(byId_.begin(), byId_.end(), std::pair{id, std::size_t(0)});
    if (found == byId_.end() || found->first != id) return std::nullopt;
    return found->second;
  }

 private:
  std::vector<std::pair<std::int64_t, std::size_t>> byId_;
};

// Which of the articles match the query, by the titles and addresses the store holds.
std::vector<bool> searchMatches(LibraryArticleSource& source, const std::vector<ListedArticle>& articles,
                                std::string_view query) {
  const IndexById index(articles);
  std::vector<bool> matches(articles.size(), false);
  source.eachSearchText([&](std::int64_t id, std::string_view title, std::string_view sourceUrl) {
    if (const auto at = index.find(id)) matches[*at] = LibrarySidebarListing::matchesSearch(title, sourceUrl, query);
  });
  return matches;
}

}  // namespace

std::optional<double> LibrarySidebarModel::positionOf(const Listing& listing, std::int64_t id) {
  return positionIn(listing.positions, id);
}

void LibrarySidebarModel::compare(Shown& shown, const std::shared_ptr<const Listing>& base,
                                  const std::vector<ListedArticle>& articles,
                                  const std::map<std::int64_t, double>& positions) {
  if (!base) return;
  const IndexById index(base->articles);
  shown.differs.assign(articles.size(), true);
  for (std::size_t i = 0; i < articles.size(); ++i) {
    const ListedArticle& is = articles[i];
    if (const auto was = index.find(is.id))
      shown.differs[i] = readsDifferently(base->articles[*was], base->positions, is, positions);
  }
  shown.comparedWith = base;
}

std::vector<LibrarySidebarModel::FetchedTexts> LibrarySidebarModel::fetchFirstRows(
    LibraryArticleSource& source, const Shown& shown, const std::vector<ListedArticle>& articles,
    const std::map<std::int64_t, Timestamp>& known) {
  std::vector<std::int64_t> ids;
  for (std::size_t row = 0; row < std::min(shown.rows.size(), kFirstRowsFetched); ++row) {
    const ListedArticle& article = articles[shown.rows[row]];
    const auto was = known.find(article.id);
    if (was == known.end() || was->second < article.updatedAt) ids.push_back(article.id);
  }
  return readTexts(source, ids);
}

std::vector<LibrarySidebarModel::FetchedTexts> LibrarySidebarModel::readTexts(LibraryArticleSource& source,
                                                                             const std::vector<std::int64_t>& ids) {
  std::vector<FetchedTexts> fetched;
  bool told = false;
  for (std::int64_t id : ids) {
    try {
      if (std::optional<Article> article = source.summary(id))
        fetched.push_back(fetchedOf(LibrarySidebarListing::listedPart(std::move(*article))));
    } catch (const std::exception& error) {
      // The row stays blank and asks again when it is next shown.
      if (!std::exchange(told, true)) logger("library").error(std::string("row texts failed: ") + error.what());
    }
  }
  return fetched;
}

LibrarySidebarModel::Loaded LibrarySidebarModel::readFrom(LibraryArticleSource& source, const Filters& filters,
                                                          Timestamp now, const std::shared_ptr<const Listing>& base,
                                                          std::size_t keepTextsBelow,
                                                          const std::vector<std::int64_t>& wanted) {
  Loaded loaded;
  try {
    // One article at a time: the whole articles of a large library never are in memory at once.
    source.listEach([&loaded](Article&& article) {
      loaded.articles.push_back(LibrarySidebarListing::listedPart(std::move(article)));
      loaded.keys.add(LibrarySidebarListing::searchKey(loaded.articles.back()));
    });
    loaded.articles.shrink_to_fit();
    loaded.keys.shrinkToFit();
  } catch (const std::exception& error) {
    logger("library").error(std::string("library list failed: ") + error.what());
    loaded.articles.clear();
    loaded.keys.clear();
    loaded.failed = true;
  }
  // What the read held beyond the listed parts goes back to the system.
  releaseFreedMemorySoon();
  try {
    loaded.positions = source.scrollPositions();
  } catch (const std::exception&) {
    // The rows show no progress.
  }
  loaded.counts = LibrarySidebarListing::tabCounts(loaded.articles);
  loaded.filters = filters;
  loaded.shown = listRows(loaded.articles, loaded.keys, nullptr, filters, now);
  if (loaded.articles.size() >= keepTextsBelow) {
    // Only the rows on screen and the list's first ones keep their texts, apart from the articles.
    const IndexById index(loaded.articles);
    for (std::int64_t id : wanted)
      if (const auto at = index.find(id)) loaded.shown.texts.push_back(fetchedOf(loaded.articles[*at]));
    for (std::size_t row = 0; row < std::min(loaded.shown.rows.size(), kFirstRowsFetched); ++row)
      loaded.shown.texts.push_back(fetchedOf(loaded.articles[loaded.shown.rows[row]]));
    for (ListedArticle& article : loaded.articles) article.texts = ListedTexts();
    loaded.keys.clear();
    loaded.keys.shrinkToFit();
    loaded.keepsTexts = false;
    releaseFreedMemorySoon();
  }
  compare(loaded.shown, base, loaded.articles, loaded.positions);
  return loaded;
}

void LibrarySidebarModel::reload() { readInBackground(false); }

void LibrarySidebarModel::reloadInBackground() { readInBackground(true); }

void LibrarySidebarModel::readInBackground(bool announce) {
  rereadTimer_.stop();
  const std::uint64_t generation = ++loadGeneration_;
  if (announce) setLoading(true);
  ++working_;
  auto* watcher = new QFutureWatcher<Loaded>(this);
  const Filters asked = filters();
  const Timestamp now = deps_.now();
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    --working_;
    if (generation != loadGeneration_) return;
    applyLoaded(watcher->future().takeResult());
    setLoading(false);
  });
  // The source is shared, so a read still running when the model goes has what it reads.
  // The texts of the rows met lately come with the read.
  std::vector<std::int64_t> wanted(fetchedOrder_.begin(), fetchedOrder_.end());
  watcher->setFuture(QtConcurrent::run(
      [source = deps_.source, asked, now, base = listing_, keepTextsBelow = deps_.listInBackgroundFrom,
       wanted = std::move(wanted)] { return readFrom(*source, asked, now, base, keepTextsBelow, wanted); }));
}

void LibrarySidebarModel::setLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  emit loadingChanged();
}

void LibrarySidebarModel::applyLoaded(Loaded loaded) {
  loadFailed_ = loaded.failed;
  const bool countsMoved = loaded.counts != counts_;
  counts_ = loaded.counts;
  auto fresh = std::make_shared<const Listing>(
      Listing{std::move(loaded.articles), std::move(loaded.keys), std::move(loaded.positions), loaded.keepsTexts});
  if (countsMoved) emit countsChanged();
  if (loaded.filters == filters()) {
    ++listGeneration_;  // a listing under way lists older articles
    pendingListing_.reset();
    freeBehindInterface(show(std::move(loaded.shown), std::move(fresh)));
    return;
  }
  // The filters changed while the worker read: the rows it made are for the old ones.
  pendingListing_ = std::move(fresh);
  refilter();
}

LibrarySidebarModel::Filters LibrarySidebarModel::filters() const {
  return Filters{tab_, searchText_.toStdString(), recommendationSortEnabled_, lowRecommendationExpanded_};
}

LibrarySidebarModel::Shown LibrarySidebarModel::listRows(const std::vector<ListedArticle>& articles,
                                                         const LibrarySidebarListing::SearchKeys& keys,
                                                         const std::vector<bool>* matches, const Filters& filters,
                                                         Timestamp now) {
  Shown shown;
  shown.filtered = matches ? LibrarySidebarListing::filteredIndicesMatching(
                                articles, *matches, filters.tab, filters.recommendationSort, filters.searchText, now)
                          : LibrarySidebarListing::filteredIndices(articles, keys, filters.tab,
                                                                   filters.recommendationSort, filters.searchText, now);
  if (filters.tab == ArticleLibraryBucket::inbox && filters.recommendationSort) {
    std::vector<std::size_t> low;
    const QString highLabel = QString::fromUtf8(LibrarySidebarStatusTexts::highRecommendationHeader.data(),
                                                int(LibrarySidebarStatusTexts::highRecommendationHeader.size()));
    for (std::size_t index : shown.filtered) {
      if (LibrarySidebarRecommendationPresentation::isHighlyRecommended(articles[index], now)) {
        shown.rows.push_back(index);
        shown.sections.push_back(0);
      } else {
        low.push_back(index);
      }
    }
    shown.lowCount = low.size();
    // Folded, a group that holds everything listed, or a search's results, hid them all.
    const bool open = filters.lowExpanded || shown.rows.empty() || !text::isBlank(filters.searchText);
    shown.lowFolded = !open && !low.empty();
    shown.sectionLabels = {highLabel};
    if (open) {
      shown.sectionLabels.push_back(
          qs(LibrarySidebarStatusTexts::lowRecommendationLabel(std::int64_t(shown.lowCount))));
      for (std::size_t index : low) {
        shown.rows.push_back(index);
        shown.sections.push_back(1);
      }
    }
  } else {
    shown.rows = shown.filtered;
    std::vector<const ListedArticle*> listed;
    listed.reserve(shown.rows.size());
    for (std::size_t index : shown.rows) listed.push_back(&articles[index]);
    shown.sections.resize(shown.rows.size());
    for (const auto& section : LibrarySidebarListing::dateSections(listed, filters.tab, now)) {
      const auto at = static_cast<std::uint8_t>(shown.sectionLabels.size());
      shown.sectionLabels.push_back(qs(section.label));
      for (std::size_t row : section.rows) shown.sections[row] = at;
    }
  }
  return shown;
}

void LibrarySidebarModel::refilter() {
  const std::uint64_t generation = ++listGeneration_;
  std::shared_ptr<const Listing> listing = pendingListing_ ? pendingListing_ : listing_;
  if (listing->keepsTexts && listing->articles.size() < deps_.listInBackgroundFrom) {
    pendingListing_.reset();
    Shown shown = listRows(listing->articles, listing->keys, nullptr, filters(), deps_.now());
    freeBehindInterface(show(std::move(shown), listing == listing_ ? nullptr : std::move(listing)));
    return;
  }
  ++working_;
  auto* watcher = new QFutureWatcher<Shown>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, listing] {
    watcher->deleteLater();
    --working_;
    if (generation != listGeneration_) return;
    pendingListing_.reset();
    freeBehindInterface(show(watcher->future().takeResult(), listing == listing_ ? nullptr : listing));
  });
  std::map<std::int64_t, Timestamp> known = listing->keepsTexts ? std::map<std::int64_t, Timestamp>() : knownTexts();
  watcher->setFuture(QtConcurrent::run([listing, asked = filters(), now = deps_.now(),
                                        base = listing == listing_ ? nullptr : listing_, source = deps_.source,
                                        known = std::move(known)] {
    if (listing->keepsTexts) {
      Shown shown = listRows(listing->articles, listing->keys, nullptr, asked, now);
      compare(shown, base, listing->articles, listing->positions);
      return shown;
    }
    // The articles keep no texts: a search reads them from the store.
    std::vector<bool> matches;
    const std::string query = LibrarySidebarListing::searchQuery(asked.searchText);
    if (!query.empty()) {
      try {
        matches = searchMatches(*source, listing->articles, query);
      } catch (const std::exception& error) {
        // Nothing matches; the read of the store that follows the typing says whether it fails.
        logger("library").error(std::string("library search failed: ") + error.what());
      }
    }
    Shown shown = listRows(listing->articles, listing->keys, &matches, asked, now);
    compare(shown, base, listing->articles, listing->positions);
    shown.texts = fetchFirstRows(*source, shown, listing->articles, known);
    return shown;
  }));
}

std::shared_ptr<const LibrarySidebarModel::Listing> LibrarySidebarModel::show(Shown shown,
                                                                           std::shared_ptr<const Listing> fresh) {
  const std::vector<ListedArticle>& next = fresh ? fresh->articles : listing_->articles;
  std::vector<std::int64_t> ids;
  ids.reserve(shown.rows.size());
  for (std::size_t row : shown.rows) ids.push_back(next[row].id);
  // Only the rows between the unchanged first and last ones are taken out and put in: a refresh
  // after one article moved keeps every other row's delegate, where a reset made the list build all
  // it shows again. Rows are taken out while the articles they were listed from are still here,
  // and the new ones put in once the fresh articles are, so that every row reads its own article.
  const std::size_t before = rowIds_.size(), after = ids.size();
  // A row whose section changed (or whose section's label did, as its count) is the same row, read
  // anew below.
  const auto same = [&](std::size_t old, std::size_t now) { return rowIds_[old] == ids[now]; };
  std::size_t head = 0;
  while (head < before && head < after && same(head, head)) ++head;
  std::size_t tail = 0;
  while (tail < before - head && tail < after - head && same(before - 1 - tail, after - 1 - tail)) ++tail;
  const std::size_t removed = before - head - tail, inserted = after - head - tail;

  // Texts that came with the list, before any row reads them.
  const std::vector<std::int64_t> retexted = takeFetched(std::move(shown.texts));
  std::shared_ptr<const Listing> replaced;
  const auto takeFresh = [&] {
    filtered_ = std::move(shown.filtered);
    lowCount_ = shown.lowCount;
    lowFolded_ = shown.lowFolded;
    if (!fresh) return;
    replaced = std::exchange(listing_, std::move(fresh));
    texts_.clear();
    textsMade_.clear();
  };
  const auto takeRows = [&] {
    rows_ = std::move(shown.rows);
    sections_ = std::move(shown.sections);
    sectionLabels_ = std::move(shown.sectionLabels);
    rowIds_ = std::move(ids);
  };
  const bool another = removed + inserted > std::max(before, after);
  if (another && std::min(before, after) >= kReplacedInPlaceFrom) {
    // Another long list (a tab, a search, an order): its rows take the places of those shown,
    // whose delegates read them anew, where a reset built every delegate on screen again. The
    // view goes back to its start first, so that the rows taken out past the new list's end are
    // out of its sight.
    emit listReplacing();
    if (after < before) {
      beginRemoveRows({}, int(after), int(before - 1));
      rows_.resize(after);
      sections_.resize(after);
      rowIds_.resize(after);
      endRemoveRows();
    }
    takeFresh();
    if (after > before) {
      // The rows in place read their new articles before the others are put in after them.
      const auto first = static_cast<std::ptrdiff_t>(before);
      rows_.assign(shown.rows.begin(), shown.rows.begin() + first);
      sections_.assign(shown.sections.begin(), shown.sections.begin() + first);
      sectionLabels_ = shown.sectionLabels;
      rowIds_.assign(ids.begin(), ids.begin() + first);
      emit dataChanged(index(0), index(int(before) - 1), {});
      beginInsertRows({}, int(before), int(after - 1));
      takeRows();
      endInsertRows();
    } else {
      takeRows();
      emit dataChanged(index(0), index(int(after) - 1), {});
    }
  } else if (another || (after == 0 && before > 0)) {
    // Another short list, or none: taken out row by row, a whole list's reused delegates stayed on
    // screen and in the accessible tree.
    beginResetModel();
    takeFresh();
    takeRows();
    endResetModel();
  } else {
    const auto cut = [&](auto& list) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(head),
                 list.begin() + static_cast<std::ptrdiff_t>(head + removed));
    };
    if (removed > 0) {
      beginRemoveRows({}, int(head), int(head + removed - 1));
      cut(rows_);
      cut(sections_);
      cut(rowIds_);
      endRemoveRows();
    }
    // The rows kept, now as the fresh articles hold them.
    std::vector<std::size_t> kept(shown.rows.begin(), shown.rows.begin() + static_cast<std::ptrdiff_t>(head));
    kept.insert(kept.end(), shown.rows.end() - static_cast<std::ptrdiff_t>(tail), shown.rows.end());
    // Which kept rows a fresh read changed: the read that follows typing mostly finds them all as
    // they were, and reading every role of every row on screen again took 6 to 8 ms.
    std::vector<bool> changed(kept.size(), false);
    if (fresh) {
      const bool compared = !shown.comparedWith.owner_before(listing_) && !listing_.owner_before(shown.comparedWith) &&
                            shown.differs.size() == fresh->articles.size();
      for (std::size_t k = 0; k < kept.size(); ++k)
        changed[k] = compared ? bool(shown.differs[kept[k]])
                              : readsDifferently(listing_->articles[rows_[k]], listing_->positions,
                                                 fresh->articles[kept[k]], fresh->positions);
    }
    takeFresh();
    rows_ = std::move(kept);
    if (inserted > 0) {
      beginInsertRows({}, int(head), int(head + inserted - 1));
      takeRows();
      endInsertRows();
    } else {
      takeRows();
    }
    // The rows kept may read differently: their section (a section's first row, a count in its
    // label), and wholly those whose article or reading position a fresh read changed. The row
    // indices of `changed` after the inserted ones are shifted by them.
    if (!rows_.empty())
      emit dataChanged(index(0), index(int(rows_.size()) - 1), {SectionRole, SectionHeadingRole, HoverReasonRole});
    const auto rowOf = [&](std::size_t k) { return int(k < head ? k : k + inserted); };
    for (std::size_t k = 0; k < changed.size();) {
      if (!changed[k]) {
        ++k;
        continue;
      }
      std::size_t end = k;
      while (end + 1 < changed.size() && changed[end + 1] && (end + 1 != head)) ++end;
      emit dataChanged(index(rowOf(k)), index(rowOf(end)), {});
      k = end + 1;
    }
  }
  // Rows whose texts alone changed (a listing without texts compares none).
  retext(retexted);
  emit listChanged();
  return replaced;
}

QString LibrarySidebarModel::tabTitle() const { return QString::fromUtf8(kTabTitles[static_cast<std::size_t>(tab_)]); }

void LibrarySidebarModel::setTabTitle(const QString& title) {
  for (std::size_t i = 0; i < kTabTitles.size(); ++i)
    if (title == QString::fromUtf8(kTabTitles[i])) setTab(static_cast<ArticleLibraryBucket>(i));
}

void LibrarySidebarModel::setTab(ArticleLibraryBucket tab) {
  if (tab == tab_) return;
  tab_ = tab;
  emit tabChanged();
  clearSelection();
  setBulkStatus(std::nullopt);
  // The tab is cut from the rows already loaded at once; what was stored meanwhile without a
  // refresh (a loop's update, another writer) comes with the read that follows.
  refilter();
  rereadTimer_.start();
}

void LibrarySidebarModel::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  emit searchTextChanged();
  // A keystroke filters the loaded rows; the store is read again on a worker once the typing
  // pauses, since reading the whole library per key would not fit a frame with thousands of
  // articles.
  refilter();
  rereadTimer_.start();
}

void LibrarySidebarModel::setRecommendationSortEnabled(bool enabled) {
  if (enabled == recommendationSortEnabled_) return;
  recommendationSortEnabled_ = enabled;
  if (deps_.writeSmartSort) deps_.writeSmartSort(enabled);
  emit recommendationSortEnabledChanged();
  refilter();
}

void LibrarySidebarModel::setLowRecommendationExpanded(bool expanded) {
  if (expanded == lowRecommendationExpanded_) return;
  lowRecommendationExpanded_ = expanded;
  emit lowRecommendationExpandedChanged();
  refilter();
}

bool LibrarySidebarModel::showsRecommendationSections() const {
  return tab_ == ArticleLibraryBucket::inbox && recommendationSortEnabled_;
}

QString LibrarySidebarModel::lowRecommendationLabel() const {
  return qs(LibrarySidebarStatusTexts::lowRecommendationLabel(std::int64_t(lowCount_)));
}

QVariantMap LibrarySidebarModel::emptyState() const {
  const auto content = loadFailed_ && !LibrarySidebarListing::hasActiveSearchText(searchText_.toStdString())
                           ? LibrarySidebarEmptyStatePresentation::loadFailedContent()
                           : LibrarySidebarEmptyStatePresentation::content(
                                 tab_, LibrarySidebarListing::hasActiveSearchText(searchText_.toStdString()));
  return {{"title", qs(content.title)},
          {"message", qs(content.message)},
          {"systemImage", qs(content.systemImage)},
          {"primaryActionLabel", optionalText(content.primaryActionLabel)},
          {"primaryActionSystemImage", optionalText(content.primaryActionSystemImage)}};
}

QString LibrarySidebarModel::sortTooltip() const {
  return recommendationSortEnabled_ ? QStringLiteral("排序：推荐度（对你更有价值、更新鲜的在前）")
                                    : QStringLiteral("排序：时间");
}

std::vector<std::int64_t> LibrarySidebarModel::filteredIds() const {
  std::vector<std::int64_t> ids;
  ids.reserve(filtered_.size());
  for (std::size_t index : filtered_) ids.push_back(listing_->articles[index].id);
  return ids;
}

void LibrarySidebarModel::setOpenArticleId(std::optional<std::int64_t> id) {
  if (id == openArticleId_) return;
  const auto previous = openArticleId_;
  openArticleId_ = id;
  if (previous) emitRowChanged(*previous, {IsOpenRole});
  if (id) emitRowChanged(*id, {IsOpenRole});
  emit openArticleIdChanged();
}

QVariant LibrarySidebarModel::openArticleIdValue() const {
  return openArticleId_ ? QVariant::fromValue<qint64>(*openArticleId_) : QVariant();
}

void LibrarySidebarModel::setOpenArticleIdValue(const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    setOpenArticleId(std::nullopt);
    return;
  }
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  setOpenArticleId(ok ? std::optional<std::int64_t>(id) : std::nullopt);
}

QString LibrarySidebarModel::selectedCountLabel() const {
  return qs(LibrarySidebarStatusTexts::selectedCount(std::int64_t(bulk_.selectedIds.size())));
}

QVariantList LibrarySidebarModel::bulkActions() const {
  QVariantList actions;
  for (LibrarySidebarBulkAction action : LibrarySidebarBulkActions::offered(tab_)) {
    const char* key = action == LibrarySidebarBulkAction::remove    ? "remove"
                      : action == LibrarySidebarBulkAction::restore ? "restore"
                                                                    : "cancel";
    actions.push_back(QVariantMap{{"action", QString::fromLatin1(key)},
                                  {"label", qs(std::string(LibrarySidebarBulkActions::label(action)))},
                                  {"systemImage", qs(std::string(LibrarySidebarBulkActions::systemImage(action)))},
                                  {"destructive", action == LibrarySidebarBulkAction::remove}});
  }
  return actions;
}

QVariantMap LibrarySidebarModel::bulkStatusContent() const {
  auto content = LibrarySidebarBulkStatusPresentation::content(bulkStatus_);
  if (!content) return {};
  return {{"message", qs(content->message)}, {"systemImage", qs(content->systemImage)}, {"isWarning", content->isWarning}};
}

QVariantMap LibrarySidebarModel::undoToastContent() const {
  if (!undoableRemoval_) return {};
  return {{"message", qs(undoableRemoval_->content.message)}, {"actionLabel", qs(undoableRemoval_->content.actionLabel)}};
}

QVariantMap LibrarySidebarModel::reimportToastContent() const {
  if (!reimportToast_) return {};
  return {{"message", qs(reimportToast_->message)},
          {"systemImage", qs(reimportToast_->systemImage)},
          {"isWarning", reimportToast_->isWarning}};
}

double LibrarySidebarModel::bottomOverlayScrollInset() const {
  return LibrarySidebarStatusTexts::bottomOverlayScrollInset(reimportToast_.has_value(), undoableRemoval_.has_value(),
                                                             !bulk_.selectedIds.empty());
}

QString LibrarySidebarModel::permanentRemovalTitle() const {
  return qs(LibrarySidebarStatusTexts::permanentRemovalConfirmTitle(std::int64_t(permanentRemovalIds_.size())));
}

}  // namespace ls
