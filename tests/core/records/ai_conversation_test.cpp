/*
 * Checks two JSON codings of AI conversation messages: the compact stored list, written by
 * encodeAiConversationMessages and read by decodeAiConversationMessages, and the coding of the
 * whole conversation record. Messages built by question and fullAnswer are encoded and then
 * compared as exact text, as parsed JSON or as decoded values. The stored list is refused as a
 * whole when an element is structurally damaged, but an unknown role or unreadable time inside it
 * is replaced. The record coding is stricter and refuses an unknown role. The list decoder takes
 * the current time as an argument, so a fixed kNow makes replaced times comparable.
 */
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "core/records/ai_conversation.h"
#include "core/records/json_decode.h"
#include "tests/core/records/test_helpers.h"

namespace ls {
namespace {

using Role = AiConversationMessage::Role;
using test::at;

constexpr const char* kTime = "2024-01-02T03:04:05Z";
// The same instant as kTime: 1704067200 starts 2024 in UTC, one day adds 86400 and 03:04:05 adds
// 11045. Change both together, because encoded text is compared with one and decoded values with
// the other.
const Timestamp kTimeValue = at(1704164645);
// Differs from kTimeValue, so a decoded time equal to kNow can only come from the fallback.
const Timestamp kNow = at(1800000000);

AiConversationMessage question(std::string content) {
  AiConversationMessage m;
  m.role = Role::user;
  m.content = std::move(content);
  m.occurredAt = kTimeValue;
  return m;
}

// Sets the optional fields as well. The line break, quotes and non-ASCII text exercise escaping,
// and the extra 60 seconds make the encoded time 03:05:05.
AiConversationMessage fullAnswer() {
  AiConversationMessage m;
  m.role = Role::assistant;
  m.content = "回答\n\"quoted\"";
  m.selectedText = "段落";
  m.occurredAt = kTimeValue + std::chrono::seconds(60);
  m.usageTokens = 120;
  m.feedback = AiMessageFeedback{false, "too_long"};
  return m;
}

TEST(StoredAiMessages, WritesCompactElementsWithOnlyPresentKeys) {
  EXPECT_EQ(encodeAiConversationMessages({}), "[]");
  // Comparing exact text pins the alphabetical key order, the lack of spaces, and that unset
  // optionals leave no key behind rather than a null.
  EXPECT_EQ(encodeAiConversationMessages({question("Q")}),
            R"([{"content":"Q","occurredAt":"2024-01-02T03:04:05Z","role":"user"}])");

  // Parsed before comparing, so key order and the chosen escape style do not matter here.
  Json stored = Json::parse(encodeAiConversationMessages({question("Q"), fullAnswer()}));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1], Json::parse(R"({"role":"assistant","content":"回答\n\"quoted\"","selectedText":"段落",
      "occurredAt":"2024-01-02T03:05:05Z","usageTokens":120,
      "feedback":{"isPositive":false,"reasonRaw":"too_long"}})"));

  AiConversationMessage positive = question("Q");
  positive.feedback = AiMessageFeedback{true, std::nullopt};
  EXPECT_EQ(Json::parse(encodeAiConversationMessages({positive}))[0]["feedback"], Json::parse(R"({"isPositive":true})"));
}

TEST(StoredAiMessages, TimesAreStoredInWholeSeconds) {
  AiConversationMessage m = question("Q");
  // The fraction is cut off, not rounded: 03:04:05.750 comes back as 03:04:05.
  m.occurredAt = kTimeValue + std::chrono::milliseconds(750);
  auto decoded = decodeAiConversationMessages(encodeAiConversationMessages({m}), kNow);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->size(), 1u);
  EXPECT_EQ((*decoded)[0].occurredAt, kTimeValue);
}

TEST(StoredAiMessages, RoundTripKeepsOrderAndValues) {
  std::vector<AiConversationMessage> messages = {question("first"), fullAnswer(), question("third")};
  EXPECT_EQ(decodeAiConversationMessages(encodeAiConversationMessages(messages), kNow), messages);
}

TEST(StoredAiMessages, ReadsDamagedListsAsAWholeOrNotAtAll) {
  // A valid element. Lists that pair it with a damaged one show that good neighbours are not
  // salvaged.
  const std::string ok = std::string(R"({"role":"user","content":"a","occurredAt":")") + kTime + R"("})";
  struct Case {
    const char* name;
    std::string stored;
  };
  // A bad time does not make a list unreadable, as the lenient test below shows, so rows with "x"
  // as the time fail for the reason in their name.
  const std::vector<Case> unreadable = {
      {"not JSON", "not json"},
      {"empty text", ""},
      {"an object", R"({"role":"user"})"},
      {"element without content", "[" + ok + R"(,{"role":"user","occurredAt":"x"}])"},
      {"element without role", R"([{"content":"a","occurredAt":"x"}])"},
      {"element without occurredAt", R"([{"role":"user","content":"a"}])"},
      {"null content", R"([{"role":"user","content":null,"occurredAt":"x"}])"},
      {"role not a string", R"([{"role":1,"content":"a","occurredAt":"x"}])"},
      {"tokens as text", R"([{"role":"assistant","content":"a","occurredAt":"x","usageTokens":"12"}])"},
      {"fractional tokens", R"([{"role":"assistant","content":"a","occurredAt":"x","usageTokens":1.5}])"},
      {"feedback without isPositive", R"([{"role":"assistant","content":"a","occurredAt":"x","feedback":{}}])"},
      {"feedback not an object", R"([{"role":"assistant","content":"a","occurredAt":"x","feedback":true}])"},
      {"element not an object", "[" + ok + ",\"text\"]"},
      {"invalid UTF-8", "[{\"role\":\"user\",\"content\":\"\xff\",\"occurredAt\":\"x\"}]"},
  };
  for (const Case& c : unreadable) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeAiConversationMessages(c.stored, kNow).has_value());
  }

  // An empty list is a successful result and must stay distinct from the missing value returned
  // for unreadable text.
  EXPECT_EQ(decodeAiConversationMessages("[]", kNow), std::vector<AiConversationMessage>{});
  EXPECT_EQ(decodeAiConversationMessages(" [ " + ok + " ] ", kNow), std::vector<AiConversationMessage>{question("a")});
}

TEST(StoredAiMessages, ReadsLenientValuesWithinAReadableList) {
  struct Case {
    const char* name;
    std::string element;
    AiConversationMessage expected;
  };
  AiConversationMessage plain = question("a");
  AiConversationMessage atNow = plain;
  atNow.occurredAt = kNow;
  AiConversationMessage answer = plain;
  answer.role = Role::assistant;
  // The role must match exactly, so "Assistant" falls back to user. The plain "assistant" row
  // catches a decoder that turns every role into user.
  const std::vector<Case> cases = {
      {"role system reads as user", R"({"role":"system","content":"a","occurredAt":"2024-01-02T03:04:05Z"})", plain},
      {"role in capitals reads as user", R"({"role":"Assistant","content":"a","occurredAt":"2024-01-02T03:04:05Z"})",
       plain},
      {"assistant", R"({"role":"assistant","content":"a","occurredAt":"2024-01-02T03:04:05Z"})", answer},
      {"empty time reads as now", R"({"role":"user","content":"a","occurredAt":""})", atNow},
      {"unreadable time reads as now", R"({"role":"user","content":"a","occurredAt":"2024-01-02 03:04:05"})", atNow},
      {"null optionals read as absent",
       R"({"role":"user","content":"a","occurredAt":"2024-01-02T03:04:05Z","selectedText":null,"usageTokens":null,"feedback":null})",
       plain},
      {"unknown keys are ignored", R"({"role":"user","content":"a","occurredAt":"2024-01-02T03:04:05Z","model":"x","id":7})",
       plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decodeAiConversationMessages("[" + c.element + "]", kNow);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, std::vector<AiConversationMessage>{c.expected});
  }
}

TEST(AiConversationJson, RoundTripsAndDecodesRolesStrictly) {
  AiConversation conversation{42, {question("Q"), fullAnswer()}, kTimeValue};
  EXPECT_EQ(test::roundTrip(conversation), conversation);
  Json json = conversation;
  // An element has the same shape in both codings, so a change to one has to be made in the other.
  EXPECT_EQ(json["messages"][0], Json::parse(encodeAiConversationMessages({question("Q")}))[0]);

  // The record's own coding knows only the two raw roles.
  json["messages"][0]["role"] = "system";
  // The stored list would read this role as user; here it fails the whole record.
  EXPECT_FALSE(jsonDecode<AiConversation>(json.dump()).has_value());
  // Starts again from the undamaged record, so that the missing updatedAt is the sole cause of the
  // next failure.
  json = conversation;
  json.erase("updatedAt");
  EXPECT_FALSE(jsonDecode<AiConversation>(json.dump()).has_value());
}

}  // namespace
}  // namespace ls
