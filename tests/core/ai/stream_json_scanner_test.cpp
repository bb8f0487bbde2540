#include "core/ai/stream_json_scanner.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace ls {
namespace {

using stream_json::scanTextEvent;

// The scanner either agrees with the full parser or leaves the text to it.
TEST(StreamJsonScannerTest, AgreesWithTheFullParserOrStepsAside) {
  std::vector<std::string> inputs = {
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"你好"}})",
      R"( {"text" : "a\"b\\c\/d\n\t\u00e9\u4e2d", "n": -1.5e+3, "l": [true, false, null, {"x": []}]} )",
      R"({"delta": {"text": "first"}, "delta": {"type": "second"}})",
      R"({"type": 5, "text": null})",
      R"({"text": "\ud83d\ude00"})",
      // Surrogates in members it skips: a pair, and lone ones the full parser refuses.
      R"({"skip": "\ud83d\ude00", "text": "x"})", R"({"skip": "\ud800", "text": "x"})", R"({"skip": ["\uDC00"]})",
      R"({"text": "bad \x"})", R"({"text": "open)", R"({"text": "a"} trailing)", R"({"n": 01})", R"({"n": 1.})",
      R"({"a": tru})", "{\"text\": \"ctl\x01\"}", "{\"text\": \"\xff\"}", R"([1, 2])", R"({"a": [1,]})", "",
  };
  // Long strings are read a word at a time: each kind of special byte at every offset.
  for (const std::string special : {"\x01", "\\n", "\\\"", "\\u00e9", "\xC3\xA9", "\xff", "\x7f"}) {
    for (std::size_t at = 0; at <= 17; ++at) {
      inputs.push_back("{\"text\": \"" + std::string(at, 'x') + special + std::string(17 - at, 'y') + "\"}");
    }
  }
  for (const auto& input : inputs) {
    const auto fast = scanTextEvent(input);
    const std::optional<Json> full = parseJson(input);
    if (!fast) {
      // Only a surrogate escape is left to the full parser among valid inputs here.
      if (full && full->is_object()) EXPECT_NE(input.find("\\ud"), std::string::npos) << input;
      continue;
    }
    ASSERT_TRUE(full && full->is_object()) << input;
    const auto stringAt = [](const Json& object, const char* key) -> std::optional<std::string> {
      const auto found = object.find(key);
      if (found == object.end() || !found->is_string()) return std::nullopt;
      return found->get<std::string>();
    };
    EXPECT_EQ(fast->type, stringAt(*full, "type")) << input;
    EXPECT_EQ(fast->text, stringAt(*full, "text")) << input;
    const auto delta = full->find("delta");
    const bool hasDelta = delta != full->end() && delta->is_object();
    EXPECT_EQ(fast->deltaType, hasDelta ? stringAt(*delta, "type") : std::nullopt) << input;
    EXPECT_EQ(fast->deltaText, hasDelta ? stringAt(*delta, "text") : std::nullopt) << input;
  }
  EXPECT_EQ(scanTextEvent(R"({"text":"a\"b\\c\/d\n\t\u00e9\u4e2d"})")->text, "a\"b\\c/d\n\té中");
}

// The compact delta forms: taken only when the data is exactly that valid JSON, with the text the
// full parser reads.
TEST(StreamJsonScannerTest, CompactDeltasAreTakenOnlyInTheirExactValidForm) {
  const auto messages = [](const std::string& index, const std::string& text, const std::string& tail = "}}") {
    return R"({"type":"content_block_delta","index":)" + index + R"(,"delta":{"type":"text_delta","text":)" + text +
           tail;
  };
  struct Case {
    std::string data;
    std::optional<std::string> messagesText;
    std::optional<std::string> relayText;
  };
  const std::vector<Case> cases = {
      {messages("0", R"("你好")"), "你好", std::nullopt},
      {messages("12", R"("a\"b\n\u4e2d")"), "a\"b\n中", std::nullopt},
      {messages("0", R"("")"), "", std::nullopt},
      {messages("01", R"("x")"), std::nullopt, std::nullopt},
      {messages("0", R"("x")", "}} "), std::nullopt, std::nullopt},
      {messages("0", R"("x")", "}"), std::nullopt, std::nullopt},
      {messages("0", R"("x")", ",\"more\":1}}"), std::nullopt, std::nullopt},
      {messages("0", "\"bad \xff\""), std::nullopt, std::nullopt},
      {messages("0", "\"ctl \x01\""), std::nullopt, std::nullopt},
      {messages("0", R"("\ud83d\ude00")"), std::nullopt, std::nullopt},
      {R"({"text":"片段"})", std::nullopt, "片段"},
      {R"({"text":"a\tb"})", std::nullopt, "a\tb"},
      {R"({"text":"x","extra":1})", std::nullopt, std::nullopt},
      {R"({"text":"x"}})", std::nullopt, std::nullopt},
      {R"({"text":5})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stream_json::messagesDeltaText(c.data), c.messagesText) << c.data;
    EXPECT_EQ(stream_json::relayDeltaText(c.data), c.relayText) << c.data;
    if (c.messagesText) {
      const Json full = Json::parse(c.data);
      EXPECT_EQ(full["delta"]["text"], *c.messagesText) << c.data;
    }
  }
}

}  // namespace
}  // namespace ls
