#pragma once

// What the window needs of the central service object: the one-panel rule, the feature gates
// and the stored articles. The application's service object provides it; StoreShellServices
// stands in over the database alone.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/search/global_search_run.h"
#include "app/library/library_article_source.h"
#include "app/ui/feature_gate.h"
#include "app/ui/ls_panel_mutex.h"
#include "core/records/article.h"
#include "core/storage/dezav_idazirod.h"
#include "import/runs/import_run_types.h"

class QObject;

namespace ls {

class AiFloatingPanelModel;
class ArticleStore;
class DezavIdazirod;
class HighlightLibraryServices;
class NotesServices;
class ImportRunServices;
class UserDefaults;

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  virtual LSPanelMutex& panelMutex() = 0;
  virtual bool featureGate(FeatureGate gate) const = 0;
  // Every article, as the store lists them; throws the store's error.
  virtual std::vector<Article> listArticles() const = 0;
  // Every article with only what the library list shows (id, title, source address, the first
  // 240 characters of the text, its times and quality), in the order of listArticles(); one light
  // query where the store allows it.
  virtual std::vector<Article> listArticleSummaries() const { return listArticles(); }
  // One stored article; none when no article has the id; throws the store's error.
  virtual std::optional<Article> article(std::int64_t id) const = 0;
  // The global search over the knowledge base; empty where there is none.
  virtual GlobalSearchRunner globalSearchRunner() const { return {}; }
  // The notes drawer's and the highlight library's services; none without the service object.
  virtual std::shared_ptr<NotesServices> notesServices() { return nullptr; }
  virtual std::shared_ptr<HighlightLibraryServices> highlightLibraryServices() { return nullptr; }
  // The library column's store operations; its list is the light query of listArticleSummaries.
  virtual std::shared_ptr<LibraryArticleSource> librarySource() = 0;
  // The browser import runs of the window; none where the service object cannot import.
  virtual ImportRunServices* importRunServices() { return nullptr; }
  // The import quality repair the opening of the database left running in the background.
  virtual std::optional<std::shared_future<ImportQualityRepairReport>> startupImportQualityRepair() const {
    return std::nullopt;
  }
  // The user defaults of the app (the inbox order); none keeps such choices in memory.
  virtual std::shared_ptr<UserDefaults> userDefaults() const { return nullptr; }
  // The reader's Ask-AI drawer; none where the services cannot ask AI.
  virtual AiFloatingPanelModel* aiPanel() { return nullptr; }
  // Fetches a stored article's page again and offers it to the content-upgrade check (the library's
  // "重新导入"); throws the import's error, and fails where the services cannot import.
  virtual QCoro::Task<SingleImportResult> reimportArticle(std::int64_t id);
  // Calls `changed` on the window's thread after articles were stored behind the window's back
  // (the automatic imports, the samples, any import road); `context` ends the subscription.
  virtual void watchStoredArticles(QObject* context, std::function<void()> changed) {
    (void)context;
    (void)changed;
  }
  // Calls `failed` on the window's thread with the text of a feed pass that could not read some
  // feeds; `context` ends the subscription.
  virtual void watchFeedPassFailures(QObject* context, std::function<void(const QString&)> failed) {
    (void)context;
    (void)failed;
  }
};

class StoreShellServices : public ShellServices {
 public:
  StoreShellServices(std::shared_ptr<const DezavIdazirod> database, std::shared_ptr<ArticleStore> articles,
                     bool founderFeaturesEnabled, bool isProductDevDistribution);
  ~StoreShellServices() override;

  // Opens (or creates) the database at the path; throws its error.
  static std::unique_ptr<StoreShellServices> open(const std::string& databasePath, bool founderFeaturesEnabled,
                                                   bool isProductDevDistribution);

  LSPanelMutex& panelMutex() override { return panelMutex_; }
  bool featureGate(FeatureGate gate) const override;
  std::vector<Article> listArticles() const override;
  std::vector<Article> listArticleSummaries() const override;
  std::optional<Article> article(std::int64_t id) const override;
  GlobalSearchRunner globalSearchRunner() const override;
  std::shared_ptr<LibraryArticleSource> librarySource() override;
  std::optional<std::shared_future<ImportQualityRepairReport>> startupImportQualityRepair() const override;
  const std::shared_ptr<ArticleStore>& articles() const { return articles_; }

 private:
  std::shared_ptr<const DezavIdazirod> database_;
  std::shared_ptr<ArticleStore> articles_;
  bool founderFeaturesEnabled_;
  bool isProductDevDistribution_;
  LSPanelMutex panelMutex_;
};

}  // namespace ls
