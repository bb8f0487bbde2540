#pragma once

// The AI conversation of one article, and the stored form of its message list
// (ai_conversations.messages), which the conversation store and the knowledge ingestor both read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/ai_conversation_message.h"

namespace ls {

struct AiConversation {
  std::int64_t articleId = 0;
  // Oldest first, in the order in which they were appended.
  std::vector<AiConversationMessage> messages;
  Timestamp updatedAt{};

  friend bool operator==(const AiConversation&, const AiConversation&) = default;
};

// Keys are the field names.
void to_json(Json& json, const AiConversation& value);
void from_json(const Json& json, AiConversation& value);

// The stored message list: one compact JSON array of objects with the keys "role", "content",
// "selectedText", "occurredAt" (stored time text, whole seconds), "usageTokens" and "feedback"
// {"isPositive", "reasonRaw"}; absent values are left out. Invalid UTF-8 in a text is replaced
// by U+FFFD rather than losing the list.
std::string encodeAiConversationMessages(const std::vector<AiConversationMessage>& messages);

// Reads the stored message list as a whole: nothing when the text is not a JSON array, or any
// element lacks "role", "content" or "occurredAt", holds a value of the wrong type, or has a
// "feedback" without "isPositive". A null optional counts as absent; unknown keys are ignored.
// Within a readable list a role other than "assistant" reads as `user`, and an empty or
// unreadable "occurredAt" reads as `now`. Callers that show the conversation treat nothing as
// no messages; a caller about to rewrite the list must not treat nothing as an empty list,
// or it would overwrite messages it could not read.
std::optional<std::vector<AiConversationMessage>> decodeAiConversationMessages(std::string_view text, Timestamp now);

}  // namespace ls
