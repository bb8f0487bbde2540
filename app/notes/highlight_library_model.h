#pragma once

// The highlight library panel: every highlight, narrowed by a search and a topic, as one row per
// highlight (this list model) or one card per article (cards()), with its own selection in each
// mode, jump requests, opening sources and exports to the vault. Filtering works on texts
// lower-cased once per load, so a keystroke over tens of thousands of highlights only searches.
// Loads and exports run off the interface thread; failures show as failures. Main thread only.

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/notes/highlight_library_presentation.h"
#include "app/notes/notes_services.h"

namespace ls {

class HighlightLibraryCardsModel;

class HighlightLibraryModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window builds it")
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filtersChanged FINAL)
  Q_PROPERTY(QString topicFilter READ topicFilter WRITE setTopicFilter NOTIFY filtersChanged FINAL)
  Q_PROPERTY(QStringList topics READ topics NOTIFY itemsChanged FINAL)
  // The topic menu's chosen entry: 0 for all topics, then the topics in order; -1 while the
  // chosen topic is one no loaded highlight has any more (it still filters).
  Q_PROPERTY(int topicMenuIndex READ topicMenuIndex NOTIFY topicMenuChanged FINAL)
  Q_PROPERTY(bool byArticle READ byArticle WRITE setByArticle NOTIFY modeChanged FINAL)
  Q_PROPERTY(QStringList modes READ modes CONSTANT FINAL)
  Q_PROPERTY(QObject* cards READ cardsObject CONSTANT FINAL)
  // "loading" until the first load lands, "failed" when the highlights could not be read,
  // "loaded" otherwise.
  Q_PROPERTY(QString loadState READ loadState NOTIFY listChanged FINAL)
  Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY listChanged FINAL)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY listChanged FINAL)
  Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY listChanged FINAL)
  Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY listChanged FINAL)
  Q_PROPERTY(QString emptyActionLabel READ emptyActionLabel NOTIFY listChanged FINAL)
  Q_PROPERTY(bool showsSelectionBar READ showsSelectionBar NOTIFY selectionChanged FINAL)
  Q_PROPERTY(QString selectionBarLabel READ selectionBarLabel NOTIFY modeChanged FINAL)
  Q_PROPERTY(QString exportStatus READ exportStatus NOTIFY exportStatusChanged FINAL)
  Q_PROPERTY(bool exportStatusIsFailure READ exportStatusIsFailure NOTIFY exportStatusChanged FINAL)
  Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged FINAL)

 public:
  enum Role {
    HighlightIdRole = Qt::UserRole + 1,
    TitleRole,
    ExcerptRole,
    NoteRole,
    TopicRole,
    UsageRole,
    IsExportedRole,
    ActionsRole,
    SelectedRole,
  };

  using UrlOpener = std::function<void(const std::string&)>;

  // `openUrl` defaults to the desktop's handler.
  HighlightLibraryModel(std::shared_ptr<HighlightLibraryServices> services, UrlOpener openUrl = {},
                        QObject* parent = nullptr);
  ~HighlightLibraryModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Replaces the loaded items at once (reload() does it with the store's items).
  void setItems(std::vector<HighlightLibraryItem> items, std::vector<KnowledgeBaseEntry> entries);
  const std::vector<HighlightLibraryItem>& items() const { return items_; }
  std::vector<const HighlightLibraryItem*> filteredItems() const;
  const std::vector<std::int64_t>& sortedArticleIds() const { return articleIds_; }
  const std::set<std::int64_t>& selectedIds() const { return selectedIds_; }
  const std::set<std::int64_t>& selectedArticleIds() const { return selectedArticleIds_; }
  HighlightLibraryCardsModel* cards() const { return cards_; }
  QObject* cardsObject() const;

  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  QString topicFilter() const { return topicFilter_; }
  void setTopicFilter(const QString& topic);
  QStringList topics() const;
  int topicMenuIndex() const;
  bool byArticle() const { return byArticle_; }
  void setByArticle(bool byArticle);
  QStringList modes() const { return {QStringLiteral("摘抄"), QStringLiteral("按文章")}; }
  QString loadState() const;
  bool showsEmptyState() const { return loadState_ == LoadState::loaded && emptyState().has_value(); }
  QString emptyTitle() const;
  QString emptyMessage() const;
  QString emptySymbol() const;
  QString emptyActionLabel() const;
  bool showsSelectionBar() const;
  QString selectionBarLabel() const;
  QString exportStatus() const { return exportStatus_.value_or(QString()); }
  bool exportStatusIsFailure() const { return exportStatusIsFailure_; }
  bool exporting() const { return exporting_; }

  // Reads on the pool; the items shown stay until the new ones land, and a newer reload's
  // result wins over an older one's.
  Q_INVOKABLE void reload();
  Q_INVOKABLE void clearFilters();
  // A click: `toggle` (Ctrl) adds or removes the entry, `extend` (Shift) selects up to it,
  // neither selects it alone. Rows in the highlight mode, cards in the article mode.
  Q_INVOKABLE void select(int row, bool toggle, bool extend);
  Q_INVOKABLE void perform(const QString& kind, int row);
  Q_INVOKABLE void openCardSource(int cardRow);
  Q_INVOKABLE void exportRow(int row);
  Q_INVOKABLE void batchExport();
  void batchExportHighlights();
  void batchExportArticles();

 signals:
  void itemsChanged();
  void filtersChanged();
  void topicMenuChanged();
  void modeChanged();
  void listChanged();
  void selectionChanged();
  void exportStatusChanged();
  void exportingChanged();
  // A new request every time: the host opens the article at the excerpt and closes the panel.
  void jumpRequested(const QString& id, qint64 articleId, const QString& excerpt);
  // After a load or an export has finished; for tests.
  void settled();

 private:
  // Loaded highlights with what the list filters and shows by, made off the interface thread.
  struct Prepared {
    std::vector<HighlightLibraryItem> items;
    std::vector<KnowledgeBaseEntry> entries;
    std::vector<HighlightSearchKey> keys;
    std::vector<std::string> topics;
    QStringList menuTopics;
  };
  static Prepared prepare(std::vector<HighlightLibraryItem> items, std::vector<KnowledgeBaseEntry> entries);
  void apply(Prepared prepared);
  std::optional<HighlightLibraryEmptyStateContent> emptyState() const;
  void refilter();
  void setExportStatus(std::optional<QString> text, bool failure);
  void setExporting(bool exporting);
  void exportItem(const HighlightLibraryItem& item);

  std::shared_ptr<HighlightLibraryServices> services_;
  UrlOpener openUrl_;
  enum class LoadState { loading, failed, loaded };
  LoadState loadState_ = LoadState::loading;
  std::vector<HighlightLibraryItem> items_;
  std::vector<HighlightSearchKey> keys_;
  std::vector<std::string> displayTopics_;
  QStringList menuTopics_;
  std::vector<KnowledgeBaseEntry> entries_;
  std::vector<std::size_t> filtered_;  // indices into items_
  std::vector<std::int64_t> articleIds_;
  QString searchText_;
  QString topicFilter_;
  bool byArticle_ = false;
  std::set<std::int64_t> selectedIds_;
  std::set<std::int64_t> selectedArticleIds_;
  int anchorRow_ = -1;
  std::optional<QString> exportStatus_;
  bool exportStatusIsFailure_ = false;
  bool exporting_ = false;
  std::uint64_t loadGeneration_ = 0;
  HighlightLibraryCardsModel* cards_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  friend class HighlightLibraryCardsModel;
};

// One card per listed article, in the library's article order.
class HighlightLibraryCardsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    ArticleIdRole = Qt::UserRole + 1,
    TitleRole,
    TopicRole,
    TopicIsSuggestedRole,
    SettledRole,
    CountRole,
    HasSourceRole,
    ExcerptsRole,
    MoreRole,
    ExpandedRole,
    SelectedRole,
  };

  explicit HighlightLibraryCardsModel(HighlightLibraryModel& library);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  Q_INVOKABLE void toggleExpanded(int row);
  void reset();
  void selectionChanged();

 private:
  friend class HighlightLibraryModel;
  HighlightLibraryModel& library_;
  std::map<std::int64_t, std::vector<const HighlightLibraryItem*>> groups_;
  std::set<std::int64_t> collapsed_;
};

}  // namespace ls
