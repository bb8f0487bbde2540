/*
 * Connects the Ask AI panel to the application through an adapter that forwards to AppServices,
 * the stores and the user defaults. The caller owns the adapter, which refers back to the services
 * without owning them. The Ask AI services behind it are created on first use and then reused.
 */
#include <QDesktopServices>
#include <QUrl>

#include "app/services/askai/ai_streaming_controller.h"
#include "app/services/askai/ask_ai_panel_services.h"
#include "app/services/askai/service_graph_ask_ai_services.h"
#include "app/ui/external_link_policy.h"
#include "app/services/reading_settings.h"
#include "app/services/app_services.h"
#include "app/services/pool_task.h"
#include "core/defaults/user_defaults.h"
#include "core/log/log.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "import/settings/import_source_preferences.h"

namespace ls {

namespace {

constexpr std::string_view kDrawerWidthKey = "askAiDrawerWidth";

class AppServicesAskAiPanel final : public AskAiPanelServices {
 public:
  AppServicesAskAiPanel(AppServices& services, std::function<void()> openSettings)
      : services_(services), openSettings_(std::move(openSettings)),
        defaults_(ImportSourcePreferences::standardDefaults()) {}

  AiStreamingController& controller() override { return services_.aiStreaming(); }
  AskAiServices& askAi() override { return services_.askAiServices(); }

  AiSnippetHighlight::DedupOutcome saveSnippet(std::int64_t articleId, const std::string& answer,
                                               const std::optional<std::string>& question) override {
    // Runs on the calling thread, unlike exporting and clearing a conversation, which go through
    // the pool.
    return AiSnippetHighlight::saveDedup(articleId, answer, question, *services_.graph().highlights);
  }

  AskAiAnswerTypography answerTypography() override {
    // Loaded on each call and not kept in the adapter.
    const auto settings = ReadingSettings::load(*services_.graph().settings);
    return {settings.fontSize, settings.lineHeight};
  }

  std::string articleText(std::int64_t articleId) override {
    // A missing article and a failed read both give an empty string, so a store error costs the
    // badge its text and doesn't reach the panel.
    try {
      const auto article = services_.graph().articles->get(articleId);
      return article ? article->content : std::string();
    } catch (const std::exception& error) {
      logger("ask-ai").info(std::string("article text for the badge: ") + error.what());
      return {};
    }
  }

  QCoro::Task<std::string> exportConversation(std::int64_t articleId) override {
    return services_.exportAiConversation(articleId);
  }
  QCoro::Task<bool> clearConversation(std::int64_t articleId) override {
    return services_.clearAiConversation(articleId);
  }

  double storedDrawerWidth() override { return defaults_->doubleValue(kDrawerWidthKey, 0); }
  void setStoredDrawerWidth(double width) override { defaults_->set(kDrawerWidthKey, width); }

  void openUrl(const QString& url) override {
    // A link the policy refuses is dropped silently. What gets opened is the string the policy
    // returned, not the one passed in.
    if (const auto openable = ExternalLinkPolicy::openableUrl(url.toStdString()))
      QDesktopServices::openUrl(QUrl(QString::fromStdString(*openable)));
  }
  void openSettings() override {
    // Calling an empty std::function would throw, so without a callback the request does nothing.
    if (openSettings_) openSettings_();
  }

 private:
  // Must outlive the adapter, since a plain reference can't tell that the services are gone.
  AppServices& services_;
  std::function<void()> openSettings_;
  std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace

AskAiServices& AppServices::askAiServices() {
  // There is no lock around the creation, so the first calls must not come from two threads at
  // once.
  if (!askAiServices_) askAiServices_ = std::make_shared<ServiceGraphAskAiServices>(graph_);
  return *askAiServices_;
}

std::unique_ptr<AskAiPanelServices> AppServices::makeAskAiPanelServices(std::function<void()> openSettings) {
  return std::make_unique<AppServicesAskAiPanel>(*this, std::move(openSettings));
}

}  // namespace ls
