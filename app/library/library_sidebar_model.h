#pragma once

// The library column's list and state for the Qt Quick views. It answers from memory: one store
// read on a worker fills a vector of plain rows, each article's listed part alone (its topic label
// reads the article again), tab, search and order changes re-filter those rows
// (on a worker over a large library; a tab switch or a search then reads the store again), and a
// row's texts are worked out once on first display. Over a large library the rows keep no titles
// or addresses: a search reads them from the store on the worker, and the rows on screen fetch
// theirs, the first of a list coming with it. The actions' store calls run on the pool too,
// and the rows are read again once they are done. Topic labels resolve in the background, once
// per article revision. Main thread only.
//
// The open article is mirrored in `openArticleId`; the root binds it to the window's shared
// selection and forwards `refreshRequested`, `readerReloadRequested` and tab requests.

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/library/library_sidebar_content.h"
#include "app/library/library_sidebar_listing.h"
#include "app/library/library_sidebar_selection_logic.h"
#include "core/records/article.h"

namespace ls {

class LibraryArticleSource;

class LibrarySidebarModel : public QAbstractListModel {
  Q_OBJECT

  Q_PROPERTY(QString tab READ tabTitle WRITE setTabTitle NOTIFY tabChanged FINAL)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
  Q_PROPERTY(bool recommendationSortEnabled READ recommendationSortEnabled WRITE setRecommendationSortEnabled NOTIFY
                 recommendationSortEnabledChanged FINAL)
  Q_PROPERTY(bool lowRecommendationExpanded READ lowRecommendationExpanded WRITE setLowRecommendationExpanded NOTIFY
                 lowRecommendationExpandedChanged FINAL)
  Q_PROPERTY(bool showsRecommendationSections READ showsRecommendationSections NOTIFY listChanged FINAL)
  Q_PROPERTY(int inboxCount READ inboxCount NOTIFY countsChanged FINAL)
  Q_PROPERTY(int completedCount READ completedCount NOTIFY countsChanged FINAL)
  Q_PROPERTY(int removedCount READ removedCount NOTIFY countsChanged FINAL)
  Q_PROPERTY(int lowRecommendationCount READ lowRecommendationCount NOTIFY listChanged FINAL)
  Q_PROPERTY(QString lowRecommendationLabel READ lowRecommendationLabel NOTIFY listChanged FINAL)
  // Whether the low-recommendation group is listed folded, its rows hidden behind its button.
  Q_PROPERTY(bool lowRecommendationFolded READ lowRecommendationFolded NOTIFY listChanged FINAL)
  Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY listChanged FINAL)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
  Q_PROPERTY(bool listEmpty READ listEmpty NOTIFY listChanged FINAL)
  Q_PROPERTY(QVariantMap emptyState READ emptyState NOTIFY listChanged FINAL)
  Q_PROPERTY(QString sortTooltip READ sortTooltip NOTIFY recommendationSortEnabledChanged FINAL)
  Q_PROPERTY(QVariant openArticleId READ openArticleIdValue WRITE setOpenArticleIdValue NOTIFY openArticleIdChanged FINAL)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged FINAL)
  Q_PROPERTY(QString selectedCountLabel READ selectedCountLabel NOTIFY selectionChanged FINAL)
  Q_PROPERTY(QVariantList bulkActions READ bulkActions NOTIFY tabChanged FINAL)
  Q_PROPERTY(QVariantMap bulkStatus READ bulkStatusContent NOTIFY bulkStatusChanged FINAL)
  Q_PROPERTY(QVariantMap undoToast READ undoToastContent NOTIFY undoToastChanged FINAL)
  Q_PROPERTY(QVariantMap reimportToast READ reimportToastContent NOTIFY reimportToastChanged FINAL)
  Q_PROPERTY(double bottomOverlayScrollInset READ bottomOverlayScrollInset NOTIFY overlaysChanged FINAL)
  Q_PROPERTY(bool showPermanentRemovalConfirm READ showPermanentRemovalConfirm NOTIFY permanentRemovalChanged FINAL)
  Q_PROPERTY(QString permanentRemovalTitle READ permanentRemovalTitle NOTIFY permanentRemovalChanged FINAL)

 public:
  enum Role {
    ArticleIdRole = Qt::UserRole + 1,
    TitleRole,
    SourceUrlRole,
    HostKeyRole,
    TileLetterRole,
    TileHueRole,
    IconTooltipRole,
    SourceLabelRole,
    WeChatGroupBadgeRole,
    ImportBadgeRole,
    ImportBadgeReasonRole,
    HighlightLabelRole,
    ProgressLabelRole,
    TopicLabelRole,
    HoverReasonRole,
    SectionRole,
    CheckedRole,
    IsOpenRole,
    CanOpenSourceRole,
    BucketRole,
    SiteIconUrlRole,
    // The section's title on the first row of each section, empty on the others.
    SectionHeadingRole,
  };
  Q_ENUM(Role)

  struct Dependencies {
    std::shared_ptr<LibraryArticleSource> source;
    // The article's topic label; runs on a pool thread. Defaults to the row presentation's.
    std::function<std::optional<std::string>(const Article&)> topicResolver;
    // Reads and writes the inbox order preference; defaults keep it in memory (true).
    std::function<bool()> readSmartSort;
    std::function<void(bool)> writeSmartSort;
    std::function<bool()> founderFeaturesEnabled;
    // Hands an address to the browser; defaults to the desktop's handler.
    std::function<void(const QString&)> openUrl;
    std::function<Timestamp()> now;
    int toastMilliseconds = 3000;
    // A tab switch or a search shows the loaded rows at once and reads the store again in the
    // background after this pause, which a burst of keystrokes shares.
    int storeRereadMilliseconds = 150;
    // Which rows ask "image://siteicon/" for their icon: none (views loaded alone), the hosts
    // with a shipped picture, or every host (the provider then downloads).
    enum class SiteIcons { none, shipped, all };
    SiteIcons siteIcons = SiteIcons::none;
    // From this many loaded articles a tab, search or order change lists its rows on a worker:
    // filtering, sorting and grouping tens of thousands would hold up the window for frames. From
    // as many, the articles keep no texts (their titles and addresses were half of what the list
    // held).
    std::size_t listInBackgroundFrom = 2000;
  };

  explicit LibrarySidebarModel(Dependencies dependencies, QObject* parent = nullptr);
  ~LibrarySidebarModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString tabTitle() const;
  void setTabTitle(const QString& title);
  ArticleLibraryBucket tab() const { return tab_; }
  void setTab(ArticleLibraryBucket tab);
  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  bool recommendationSortEnabled() const { return recommendationSortEnabled_; }
  void setRecommendationSortEnabled(bool enabled);
  bool lowRecommendationExpanded() const { return lowRecommendationExpanded_; }
  void setLowRecommendationExpanded(bool expanded);
  bool showsRecommendationSections() const;
  int inboxCount() const { return int(counts_[0]); }
  int completedCount() const { return int(counts_[1]); }
  int removedCount() const { return int(counts_[2]); }
  int lowRecommendationCount() const { return int(lowCount_); }
  bool lowRecommendationFolded() const { return lowFolded_; }
  QString lowRecommendationLabel() const;
  bool loadFailed() const { return loadFailed_; }
  bool listEmpty() const { return filtered_.empty(); }
  // A background read is under way (reloadInBackground); the rows shown are the previous ones.
  bool loading() const { return loading_; }
  QVariantMap emptyState() const;
  QString sortTooltip() const;
  std::optional<std::int64_t> openArticleId() const { return openArticleId_; }
  void setOpenArticleId(std::optional<std::int64_t> id);
  QVariant openArticleIdValue() const;
  void setOpenArticleIdValue(const QVariant& value);
  int selectedCount() const { return int(bulk_.selectedIds.size()); }
  QString selectedCountLabel() const;
  QVariantList bulkActions() const;
  const std::optional<std::string>& bulkStatus() const { return bulkStatus_; }
  QVariantMap bulkStatusContent() const;
  QVariantMap undoToastContent() const;
  QVariantMap reimportToastContent() const;
  double bottomOverlayScrollInset() const;
  bool showPermanentRemovalConfirm() const { return !permanentRemovalIds_.empty(); }
  QString permanentRemovalTitle() const;

  // The tab's matching articles in order, collapsed ones included (ranges and select-all use it).
  std::vector<std::int64_t> filteredIds() const;
  const LibrarySidebarBulkSelection& bulkSelection() const { return bulk_; }
  bool undoToastPending() const { return undoableRemoval_.has_value(); }
  const std::vector<ListedArticle>& articles() const { return listing_->articles; }

  // What the row's context menu needs of an article: "bucket", "hasSource", "canOpenSource".
  Q_INVOKABLE QVariantMap menuInfo(qint64 id) const;
  // The stored title of a loaded article; empty for one the list has not read.
  QString storedTitle(qint64 id) const;
  // Reads the rows again on a worker; those shown stay until it finishes. A later reload of
  // either kind supersedes it, and its late result is dropped.
  Q_INVOKABLE void reload();
  // The same, saying meanwhile that the list is loading (the window's first read).
  void reloadInBackground();
  // Whether a read or an action's store calls are under way off the interface thread.
  bool working() const { return working_ > 0; }
  // Set by the window before its rows are shown (see Dependencies::siteIcons).
  void setSiteIcons(Dependencies::SiteIcons mode);
  Q_INVOKABLE void applyRequestedTab(const QString& title);
  // A click on a row: Shift extends a range, Control toggles, a plain click opens the article.
  Q_INVOKABLE void clickRow(qint64 id, int modifiers);
  Q_INVOKABLE void clickCheckbox(qint64 id, int modifiers);
  Q_INVOKABLE void toggleBulkSelection(qint64 id);
  Q_INVOKABLE void applyRangeSelection(qint64 id);
  Q_INVOKABLE void selectAllInCurrentTab();
  Q_INVOKABLE void clearSelection();
  Q_INVOKABLE void switchToAdjacentArticle(int direction);
  // A key press the column may take: the undo chord, up and down, select all. `focusClassName`
  // names the focused control as the selection rules expect; empty when nothing has the focus.
  Q_INVOKABLE bool handleKey(int key, const QString& text, int modifiers, const QString& focusClassName);
  Q_INVOKABLE void performBulkAction(const QString& action);
  Q_INVOKABLE void removeArticles(const QVariantList& ids);
  Q_INVOKABLE void restoreArticles(const QVariantList& ids);
  Q_INVOKABLE void reopenArticles(const QVariantList& ids);
  Q_INVOKABLE void completeArticle(qint64 id);
  Q_INVOKABLE void requestPermanentRemoval(const QVariantList& ids);
  Q_INVOKABLE void confirmPermanentRemoval();
  Q_INVOKABLE void cancelPermanentRemoval();
  Q_INVOKABLE void undoLastRemoval();
  Q_INVOKABLE void dismissBulkStatus();
  Q_INVOKABLE bool openSourceUrl(qint64 id);
  Q_INVOKABLE bool copyLink(qint64 id);
  Q_INVOKABLE void clearSearchOrImport();
  Q_INVOKABLE void chooseTimeOrder();
  Q_INVOKABLE void chooseRecommendationOrder();
  // The root reports how a re-import the row menu asked for ended: its toast, or its failure in
  // the status banner; the list is read again either way.
  void presentReimportResult(LibrarySidebarReimportPresentation::Outcome outcome);
  void presentReimportFailure(const QString& message);

  // The dismissal timers' actions, for the timers and for tests that drive time themselves.
  void expireUndoToast();
  void expireReimportToast();

 signals:
  void tabChanged();
  void searchTextChanged();
  void recommendationSortEnabledChanged();
  void lowRecommendationExpandedChanged();
  void countsChanged();
  void listChanged();
  // Another list is about to take the places of the rows shown: the view goes back to its start.
  void listReplacing();
  void loadingChanged();
  void openArticleIdChanged();
  void selectionChanged();
  void bulkStatusChanged();
  void undoToastChanged();
  void reimportToastChanged();
  void overlaysChanged();
  void permanentRemovalChanged();
  // Stored articles changed: the rest of the window reloads what it shows.
  void refreshRequested();
  void importRequested();
  void reimportRequested(qint64 id);
  void pasteRepairRequested(qint64 id);

 private:
  struct RowTexts;
  struct TopicEntry {
    Timestamp resolvedRevision{};
    bool resolved = false;
    std::optional<std::string> label;
    std::optional<Timestamp> resolvingRevision;
  };

  // Lists the rows for the filters again: at once over a small library, else on a worker.
  void refilter();
  // What decides the shown rows besides the articles; a read carries the ones it was asked with.
  struct Filters {
    ArticleLibraryBucket tab = ArticleLibraryBucket::inbox;
    std::string searchText;
    bool recommendationSort = true;
    bool lowExpanded = false;
    bool operator==(const Filters& other) const {
      return tab == other.tab && searchText == other.searchText && recommendationSort == other.recommendationSort &&
             lowExpanded == other.lowExpanded;
    }
  };
  struct Shown;
  Filters filters() const;
  // `matches`, when given, says which articles match the search (for articles without texts).
  static Shown listRows(const std::vector<ListedArticle>& articles, const LibrarySidebarListing::SearchKeys& keys,
                        const std::vector<bool>* matches, const Filters& filters, Timestamp now);
  struct Listing {
    std::vector<ListedArticle> articles;
    LibrarySidebarListing::SearchKeys keys;
    std::map<std::int64_t, double> positions;  // saved reading positions by article
    // Whether the articles hold their texts; where not, `keys` is empty and the rows on screen
    // fetch theirs.
    bool keepsTexts = true;
  };
  // An article's texts read for its row, at the article's revision.
  struct FetchedTexts {
    std::int64_t id = 0;
    Timestamp revision{};
    ListedTexts texts;
  };
  static FetchedTexts fetchedOf(const ListedArticle& article);
  // The texts of those of the ids the store still holds, one read each.
  static std::vector<FetchedTexts> readTexts(LibraryArticleSource& source, const std::vector<std::int64_t>& ids);
  // The texts of the first rows of `shown`, read from the store, leaving out those known at
  // their revision.
  static std::vector<FetchedTexts> fetchFirstRows(LibraryArticleSource& source, const Shown& shown,
                                                  const std::vector<ListedArticle>& articles,
                                                  const std::map<std::int64_t, Timestamp>& known);
  static std::optional<double> positionOf(const Listing& listing, std::int64_t id);
  // Tells `shown`, listed from `articles`, which of them read differently from `base`'s.
  static void compare(Shown& shown, const std::shared_ptr<const Listing>& base,
                      const std::vector<ListedArticle>& articles, const std::map<std::int64_t, double>& positions);
  // Shows `shown`, rows of `fresh` when given (which then replaces the articles listed; the old
  // ones are returned, to be freed elsewhere), else of the articles listed.
  std::shared_ptr<const Listing> show(Shown shown, std::shared_ptr<const Listing> fresh = nullptr);
  struct Loaded;
  // From `keepTextsBelow` articles on, the articles keep no texts; the shown rows' first ones and
  // those of `wanted` come along.
  static Loaded readFrom(LibraryArticleSource& source, const Filters& filters, Timestamp now,
                         const std::shared_ptr<const Listing>& base, std::size_t keepTextsBelow,
                         const std::vector<std::int64_t>& wanted);
  void applyLoaded(Loaded loaded);
  void setLoading(bool loading);
  // A worker's read; `announce` shows the loading line meanwhile (the first read).
  void readInBackground(bool announce);
  const RowTexts& textsFor(std::size_t articleIndex) const;
  // The article's texts: its own where the listing keeps them, else those fetched for it, asked
  // for when missing or of an older revision; none until they come.
  const ListedTexts* textsOf(const ListedArticle& article) const;
  // Runs `use` over the article with its texts, for the rules that read them.
  template <class Use>
  auto withTexts(const ListedArticle& article, const Use& use) const;
  void requestTexts(std::int64_t id) const;
  void fetchWanted();
  // Keeps fetched texts, the latest ones once the cache is full; the ids whose texts changed.
  std::vector<std::int64_t> takeFetched(std::vector<FetchedTexts> fetched);
  // The shown rows of these articles read their texts again.
  void retext(const std::vector<std::int64_t>& ids);
  std::map<std::int64_t, Timestamp> knownTexts() const;
  void requestTopic(std::size_t articleIndex) const;
  void topicResolved(std::int64_t id, Timestamp revision, std::optional<std::string> label);
  int rowOfArticle(std::int64_t id) const;
  void emitRowChanged(std::int64_t id, const QList<int>& roles);
  void setBulkStatus(std::optional<std::string> status);
  void setBulk(LibrarySidebarBulkSelection selection);
  void presentUndoToast(std::vector<std::int64_t> ids, std::int64_t count);
  QCoro::Task<void> performPermanentRemoval(std::vector<std::int64_t> ids);
  QCoro::Task<void> removeInBackground(std::vector<std::int64_t> ids);
  // Restores or moves back to the inbox, then says how it went with `status`.
  QCoro::Task<void> moveInBackground(std::vector<std::int64_t> ids, void (LibraryArticleSource::*operation)(std::int64_t),
                                     std::string (*status)(std::int64_t, bool));
  QCoro::Task<void> completeInBackground(std::int64_t id);
  QCoro::Task<void> requestPermanentRemovalInBackground(std::vector<std::int64_t> ids);
  QCoro::Task<void> undoInBackground(std::vector<std::int64_t> ids);
  struct BatchOutcome;
  // Applies the source's operation to the ids in turn on the pool; the first failure ends it.
  QCoro::Task<BatchOutcome> applyInTurn(std::vector<std::int64_t> ids,
                                        void (LibraryArticleSource::*operation)(std::int64_t));
  std::vector<std::int64_t> idsFrom(const QVariantList& ids) const;

  Dependencies deps_;
  // Shared with a worker listing its rows; replaced whole, never changed in place.
  std::shared_ptr<const Listing> listing_ = std::make_shared<const Listing>();
  // A read's articles waiting for their rows from a worker; a later listing lists these.
  std::shared_ptr<const Listing> pendingListing_;
  std::uint64_t listGeneration_ = 0;  // the latest listing; older worker results are dropped
  int working_ = 0;
  mutable std::unordered_map<std::size_t, std::unique_ptr<RowTexts>> texts_;  // by article index
  mutable std::deque<std::size_t> textsMade_;  // the articles with texts, oldest first
  // Over a listing without texts: those fetched, by article, the oldest first in fetchedOrder_.
  std::unordered_map<std::int64_t, FetchedTexts> fetched_;
  std::deque<std::int64_t> fetchedOrder_;
  mutable std::vector<std::int64_t> wanted_;  // asked for by rows, not yet being read
  mutable std::set<std::int64_t> fetching_;   // asked for or being read
  std::vector<std::size_t> filtered_;  // indices into the listing's articles, the tab's whole list
  std::vector<std::size_t> rows_;      // what the list shows: filtered_, less a collapsed low group
  std::vector<std::uint8_t> sections_;  // per shown row, its label's place in sectionLabels_
  std::vector<QString> sectionLabels_;
  std::vector<std::int64_t> rowIds_;   // per shown row, its article's id
  std::size_t lowCount_ = 0;
  bool lowFolded_ = false;
  std::array<std::int64_t, 3> counts_{};
  bool loadFailed_ = false;
  bool loading_ = false;
  std::uint64_t loadGeneration_ = 0;  // the latest reload; older background results are dropped

  ArticleLibraryBucket tab_ = ArticleLibraryBucket::inbox;
  QString searchText_;
  bool recommendationSortEnabled_ = true;
  bool lowRecommendationExpanded_ = false;
  std::optional<std::int64_t> openArticleId_;
  LibrarySidebarBulkSelection bulk_;
  std::optional<std::string> bulkStatus_;
  struct UndoableRemoval {
    std::vector<std::int64_t> ids;
    LibrarySidebarUndoToastContent content;
  };
  std::optional<UndoableRemoval> undoableRemoval_;
  std::optional<LibrarySidebarReimportToastContent> reimportToast_;
  std::vector<std::int64_t> permanentRemovalIds_;
  QTimer undoTimer_;
  QTimer reimportTimer_;
  QTimer rereadTimer_;
  mutable std::map<std::int64_t, TopicEntry> topics_;
  mutable std::deque<std::int64_t> topicsMade_;  // topics_'s articles, oldest first
};

}  // namespace ls
