#pragma once

// One question or answer of an article's AI conversation, and the user's verdict on it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/json_coding.h"
#include "core/records/raw_value.h"
#include "core/time/timestamp.h"

namespace ls {

struct AiMessageFeedback {
  bool isPositive = false;
  // Stored unchanged.
  std::optional<std::string> reasonRaw;

  friend bool operator==(const AiMessageFeedback&, const AiMessageFeedback&) = default;
};

struct AiConversationMessage {
  // Coded as its raw text; the stored list reads any text other than "assistant" as `user`.
  enum class Role { user, assistant };

  Role role = Role::user;
  std::string content;
  // The passage of the article a question was about.
  std::optional<std::string> selectedText;
  Timestamp occurredAt{};
  // Tokens the AI service reported for an answer.
  std::optional<std::int64_t> usageTokens;
  std::optional<AiMessageFeedback> feedback;

  friend bool operator==(const AiConversationMessage&, const AiConversationMessage&) = default;
};

std::string_view toRaw(AiConversationMessage::Role value);
template <> std::optional<AiConversationMessage::Role> fromRaw<AiConversationMessage::Role>(std::string_view raw);
template <> AiConversationMessage::Role fromRawOrDefault<AiConversationMessage::Role>(std::string_view raw);
template <> std::span<const AiConversationMessage::Role> allCases<AiConversationMessage::Role>();

void to_json(Json& json, AiConversationMessage::Role value);
void from_json(const Json& json, AiConversationMessage::Role& value);
// Keys "isPositive" and, when present, "reasonRaw".
void to_json(Json& json, const AiMessageFeedback& value);
void from_json(const Json& json, AiMessageFeedback& value);
// Keys are the field names; absent optionals are left out, never written as null. This is also
// the element of the stored message list, whose reading rules are in ai_conversation.h.
void to_json(Json& json, const AiConversationMessage& value);
void from_json(const Json& json, AiConversationMessage& value);

}  // namespace ls
