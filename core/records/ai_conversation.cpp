/*
 * Converts an AiConversation to and from JSON and, separately, its message list to and from the
 * stored text. The first pair uses the conversions of AiConversationMessage, while the stored form
 * goes through storedElement and readStoredElement, which have their own time format and read
 * roles and times more leniently. A new message field therefore has to be added to both forms.
 */
#include "core/records/ai_conversation.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

Json storedElement(const AiConversationMessage& message) {
  using json_fields::writeOptional;
  Json element = Json::object();
  element["role"] = std::string(toRaw(message.role));
  element["content"] = message.content;
  writeOptional(element, "selectedText", message.selectedText);
  // Written with lsIso, unlike the timestampToJson used by the message's to_json, so the two forms
  // are not interchangeable.
  element["occurredAt"] = lsIso(message.occurredAt);
  writeOptional(element, "usageTokens", message.usageTokens);
  writeOptional(element, "feedback", message.feedback);
  return element;
}

// Throws JsonError when the element cannot be read at all.
AiConversationMessage readStoredElement(const Json& element, Timestamp now) {
  using namespace json_fields;
  requireObject(element, "message");
  AiConversationMessage message;
  // Compares with a literal, whereas storedElement writes toRaw(); the two spellings must stay
  // equal, or stored assistant messages would come back as the user's.
  message.role = readString(element, "role") == "assistant" ? AiConversationMessage::Role::assistant
                                                             : AiConversationMessage::Role::user;
  message.content = readString(element, "content");
  message.selectedText = readOptionalString(element, "selectedText");
  message.occurredAt = parseTimestamp(readString(element, "occurredAt")).value_or(now);
  message.usageTokens = readOptionalInt64(element, "usageTokens");
  if (const Json* feedback = present(element, "feedback")) message.feedback = feedback->get<AiMessageFeedback>();
  return message;
}

}  // namespace

void to_json(Json& json, const AiConversation& value) {
  json = Json::object();
  json["articleId"] = value.articleId;
  json["messages"] = value.messages;
  json["updatedAt"] = timestampToJson(value.updatedAt);
}

void from_json(const Json& json, AiConversation& value) {
  using namespace json_fields;
  requireObject(json, "AI conversation");
  // Filled separately and moved at the end, so a read that throws leaves `value` untouched.
  AiConversation out;
  out.articleId = readInt64(json, "articleId");
  out.messages = readList<AiConversationMessage>(json, "messages");
  out.updatedAt = readTime(json, "updatedAt");
  value = std::move(out);
}

std::string encodeAiConversationMessages(const std::vector<AiConversationMessage>& messages) {
  Json list = Json::array();
  for (const AiConversationMessage& message : messages) list.push_back(storedElement(message));
  return dumpCompact(list);
}

std::optional<std::vector<AiConversationMessage>> decodeAiConversationMessages(std::string_view text, Timestamp now) {
  std::optional<Json> list = parseJson(text);
  if (!list || !list->is_array()) return std::nullopt;
  std::vector<AiConversationMessage> messages;
  messages.reserve(list->size());
  try {
    // One failing element discards the messages already read, so the caller gets the whole list or
    // nothing, never a shortened one.
    for (const Json& element : *list) messages.push_back(readStoredElement(element, now));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return messages;
}

}  // namespace ls
