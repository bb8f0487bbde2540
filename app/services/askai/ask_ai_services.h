#pragma once

// What the Ask-AI controller needs of the application's services: the route snapshot, the
// article, its note, highlights and AI conversation, and recording a question. Store reads and
// writes are one short transaction each and throw the store's errors.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/services/askai/ask_ai_route.h"
#include "core/records/ai_conversation.h"
#include "core/records/article.h"
#include "core/records/highlight.h"
#include "core/records/note.h"
#include "core/time/timestamp.h"

namespace ls {

class AskAiServices {
 public:
  virtual ~AskAiServices() = default;

  // Never throws: built from the current AI settings on every call. Their keys come from the
  // keyring, which may keep a caller waiting: the interface thread awaits the snapshot.
  virtual QCoro::Task<AskAiRouteSnapshot> askAiRouteSnapshot() = 0;

  virtual std::optional<Article> article(std::int64_t articleId) = 0;
  // Whether the article is still there, without reading its text.
  virtual bool hasArticle(std::int64_t articleId) { return article(articleId).has_value(); }
  virtual std::optional<Note> note(std::int64_t articleId) = 0;
  virtual std::vector<Highlight> highlights(std::int64_t articleId) = 0;
  virtual std::optional<AiConversation> conversation(std::int64_t articleId) = 0;
  virtual AiConversation appendConversationMessage(std::int64_t articleId, const AiConversationMessage& message) = 0;

  // Appends the trimmed question as a user message; RadovIruzi::badRequest("AI 问题为空，无法记录")
  // for a blank one, RadovIruzi::notFound("article <id>") for a missing article.
  virtual AiConversation recordAiUserQuestion(std::int64_t articleId, const std::string& question,
                                              const std::optional<std::string>& selectedText, Timestamp occurredAt);
};

}  // namespace ls
