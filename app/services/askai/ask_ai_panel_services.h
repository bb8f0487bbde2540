#pragma once

// What the Ask-AI drawer and its conversation view need of the application beyond the streaming
// controller's services: saving an answer as an excerpt, the reader's text size, the article's
// text for the context badge, exporting and clearing the conversation, the drawer's remembered
// width and the two platform actions. The application's service object provides it; tests fake it.

#include <cstdint>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/services/askai/ask_ai_presentation.h"
#include "core/ai/ai_snippet_highlight.h"

class QString;

namespace ls {

class AiStreamingController;
class AskAiServices;

class AskAiPanelServices {
 public:
  virtual ~AskAiPanelServices() = default;

  virtual AiStreamingController& controller() = 0;
  virtual AskAiServices& askAi() = 0;

  // One short transaction on the calling thread; throws AiSnippetError or the store's error.
  virtual AiSnippetHighlight::DedupOutcome saveSnippet(std::int64_t articleId, const std::string& answer,
                                                       const std::optional<std::string>& question) = 0;
  // The reader's font size and line height; the defaults when the settings cannot be read.
  virtual AskAiAnswerTypography answerTypography() = 0;
  // The article's stored text; empty when it is missing or cannot be read.
  virtual std::string articleText(std::int64_t articleId) = 0;
  // The written file's path; throws the operation's error.
  virtual QCoro::Task<std::string> exportConversation(std::int64_t articleId) = 0;
  virtual QCoro::Task<bool> clearConversation(std::int64_t articleId) = 0;

  // "askAiDrawerWidth"; 0 when no width was chosen.
  virtual double storedDrawerWidth() = 0;
  virtual void setStoredDrawerWidth(double width) = 0;

  // The default browser, for http and https addresses only.
  virtual void openUrl(const QString& url) = 0;
  // Brings the settings up.
  virtual void openSettings() = 0;
};

}  // namespace ls
