/*
 * Gives the message role its text spellings and converts a message and its feedback to and from
 * JSON. The kRole table drives the role's raw-text functions, and the message conversions rely on
 * the role and feedback ones. Each reader fills a local object and assigns it last, so an
 * exception leaves the target as it was.
 */
#include "core/records/ai_conversation_message.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"
#include "core/records/raw_table.h"

namespace ls {
namespace {

using Role = AiConversationMessage::Role;

// These spellings also end up in the stored message list through toRaw(), so changing one affects
// how existing data is read.
constexpr RawValues<Role, 2> kRole{{{
    {Role::user, "user"},
    {Role::assistant, "assistant"},
}}};
// Has static storage because allCases() returns a span over it, which must stay valid after the
// call.
constexpr auto kRoleCases = casesOf(kRole);

}  // namespace

std::string_view toRaw(Role value) { return kRole.toRaw(value); }
template <> std::optional<Role> fromRaw<Role>(std::string_view raw) { return kRole.fromRaw(raw); }
// Unknown text becomes `user`, while fromRaw() above lets the caller notice that it matched
// nothing.
template <> Role fromRawOrDefault<Role>(std::string_view raw) { return kRole.fromRaw(raw, Role::user); }
template <> std::span<const Role> allCases<Role>() { return kRoleCases; }

void to_json(Json& json, Role value) { raw_table::encode(json, value); }
void from_json(const Json& json, Role& value) { raw_table::decode(json, value); }

void to_json(Json& json, const AiMessageFeedback& value) {
  json = Json::object();
  json["isPositive"] = value.isPositive;
  json_fields::writeOptional(json, "reasonRaw", value.reasonRaw);
}

void from_json(const Json& json, AiMessageFeedback& value) {
  using namespace json_fields;
  requireObject(json, "feedback");
  AiMessageFeedback out;
  out.isPositive = readBool(json, "isPositive");
  // Kept as plain text and not matched against a table here.
  out.reasonRaw = readOptionalString(json, "reasonRaw");
  value = std::move(out);
}

void to_json(Json& json, const AiConversationMessage& value) {
  using json_fields::writeOptional;
  json = Json::object();
  json["role"] = value.role;
  json["content"] = value.content;
  writeOptional(json, "selectedText", value.selectedText);
  json["occurredAt"] = timestampToJson(value.occurredAt);
  writeOptional(json, "usageTokens", value.usageTokens);
  writeOptional(json, "feedback", value.feedback);
}

void from_json(const Json& json, AiConversationMessage& value) {
  using namespace json_fields;
  requireObject(json, "message");
  AiConversationMessage out;
  out.role = readEnum<Role>(json, "role");
  out.content = readString(json, "content");
  out.selectedText = readOptionalString(json, "selectedText");
  out.occurredAt = readTime(json, "occurredAt");
  out.usageTokens = readOptionalInt64(json, "usageTokens");
  // The feedback object is optional, but once present it must be readable: an exception from its
  // reader fails the whole message.
  if (const Json* feedback = present(json, "feedback")) out.feedback = feedback->get<AiMessageFeedback>();
  value = std::move(out);
}

}  // namespace ls
