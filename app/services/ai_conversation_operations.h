#pragma once

// The Ask-AI conversation of an article: exported into the vault, cleared, a question or an
// answer recorded, its tail replaced, an answer rated, an answer copied into the note. Each
// checks its text first, then that the article exists. Plain C++; the caller schedules the
// re-export where an operation says so.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/ai_conversation.h"
#include "core/records/note.h"
#include "core/time/clock.h"

namespace ls {

struct ServiceGraph;

// The written file: "<title>-AI对话-<time slug>.md" in the vault's "AI对话" folder.
std::string exportAiConversation(const ServiceGraph& graph, std::int64_t articleId);
bool clearAiConversation(const ServiceGraph& graph, std::int64_t articleId);
AiConversation recordAiUserQuestion(const ServiceGraph& graph, std::int64_t articleId, std::string_view question,
                                    const std::optional<std::string>& selectedText, Timestamp occurredAt);
AiConversation recordAiAssistantAnswer(const ServiceGraph& graph, std::int64_t articleId, std::string_view answer,
                                       Timestamp occurredAt, std::optional<std::int64_t> usageTokens);
AiConversation replaceAiMessagesFrom(const ServiceGraph& graph, std::int64_t articleId, std::int64_t fromIndex,
                                     const std::vector<AiConversationMessage>& messages);
// The caller schedules a re-export when the feedback is positive.
AiConversation setAiMessageFeedback(const ServiceGraph& graph, std::int64_t articleId, std::int64_t index,
                                    const std::optional<AiMessageFeedback>& feedback);
// The caller schedules a re-export after it succeeds.
Note appendAiAnswerToNote(const ServiceGraph& graph, std::int64_t articleId, std::string_view question,
                          std::string_view answer);

}  // namespace ls
