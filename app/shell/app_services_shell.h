#pragma once

// The application's service object as the window needs it: its feature gates, its article store
// and the one-panel rule.

#include <memory>

#include "app/shell/shell_services.h"

namespace ls {

class AppServices;
class AppServicesNotes;
class AskAiPanelServices;

class AppServicesShell : public ShellServices {
 public:
  explicit AppServicesShell(std::unique_ptr<AppServices> services, std::shared_ptr<UserDefaults> defaults = nullptr);
  ~AppServicesShell() override;

  AppServices& services() const { return *services_; }

  // The service object's own rule, so that the settings window and the in-window panels share it.
  LSPanelMutex& panelMutex() override;
  ImportRunServices* importRunServices() override { return importRuns_.get(); }
  bool featureGate(FeatureGate gate) const override;
  std::vector<Article> listArticles() const override;
  std::vector<Article> listArticleSummaries() const override;
  std::optional<Article> article(std::int64_t id) const override;
  GlobalSearchRunner globalSearchRunner() const override;
  std::shared_ptr<NotesServices> notesServices() override;
  std::shared_ptr<HighlightLibraryServices> highlightLibraryServices() override;
  std::shared_ptr<LibraryArticleSource> librarySource() override;
  std::optional<std::shared_future<ImportQualityRepairReport>> startupImportQualityRepair() const override;
  std::shared_ptr<UserDefaults> userDefaults() const override { return defaults_; }
  AiFloatingPanelModel* aiPanel() override;
  QCoro::Task<SingleImportResult> reimportArticle(std::int64_t id) override;
  void watchStoredArticles(QObject* context, std::function<void()> changed) override;
  void watchFeedPassFailures(QObject* context, std::function<void(const QString&)> failed) override;

 private:
  std::unique_ptr<AppServices> services_;
  std::shared_ptr<AppServicesNotes> notes_;
  std::shared_ptr<UserDefaults> defaults_;
  std::unique_ptr<ImportRunServices> importRuns_;
  std::unique_ptr<AskAiPanelServices> aiPanelServices_;
  std::unique_ptr<AiFloatingPanelModel> aiPanel_;
};

}  // namespace ls
