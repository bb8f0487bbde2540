#pragma once

// The AI conversation of each article: one row of ai_conversations holding the whole message
// list as one JSON text (see encodeAiConversationMessages). Appending an answer, and clearing a
// conversation, has the knowledge ingestor (when there is one) rebuild the article's chunks after
// the commit; an ingest failure is logged and never fails the call.
//
// Each writing operation reads the stored list inside its own write transaction, so two writers
// cannot lose each other's messages, and returns the conversation read back after the commit.
// A stored list that cannot be read shows as a conversation without messages, but no operation
// rewrites it: append, replaceFrom and setMessageFeedback refuse with
// RadovIruzi::conflict("ai_conversation_unreadable") and leave the text as it is; clear still
// deletes it. Database errors reach the caller unchanged (a foreign-key violation for an append
// to an unknown article among them).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/ai_conversation.h"
#include "core/time/clock.h"

namespace ls {

class DatabaseWriter;
class DezavIdazirod;
class KnowledgeIngesting;

class AiConversationStore {
 public:
  // `ingestor` may be null: no ingest then.
  AiConversationStore(const DezavIdazirod& database, std::shared_ptr<KnowledgeIngesting> ingestor,
                      std::shared_ptr<const Clock> clock = SystemClock::shared());
  AiConversationStore(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<KnowledgeIngesting> ingestor,
                      std::shared_ptr<const Clock> clock = SystemClock::shared());

  std::optional<AiConversation> get(std::int64_t articleId) const;
  // Adds the message at the end, creating the row with the first one. Only an assistant message
  // triggers an ingest.
  AiConversation append(std::int64_t articleId, const AiConversationMessage& message) const;
  // True when a conversation was deleted.
  bool clear(std::int64_t articleId) const;
  // Keeps the first fromIndex messages (clamped to the list) and adds the given ones after them.
  // Throws RadovIruzi::notFound("ai_conversation for article <id>") without a row.
  AiConversation replaceFrom(std::int64_t articleId, std::int64_t fromIndex,
                             const std::vector<AiConversationMessage>& messages) const;
  // Sets (or with nothing, removes) the feedback of one message. Throws RadovIruzi::notFound
  // without a row and RadovIruzi::badRequest("feedback index <i> out of range").
  AiConversation setMessageFeedback(std::int64_t articleId, std::int64_t index,
                                    std::optional<AiMessageFeedback> feedback) const;

 private:
  AiConversation readBack(std::int64_t articleId) const;

  std::shared_ptr<DatabaseWriter> dbWriter_;
  std::shared_ptr<KnowledgeIngesting> ingestor_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace ls
