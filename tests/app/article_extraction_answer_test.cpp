// Reading the extraction script's answer, the publication time, and the error texts.

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/extraction/article_extraction_answer.h"
#include "import/extraction/article_extraction_error.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

// For literals known to parse: the result is dereferenced without a check.
Timestamp at(const char* stored) { return *parseTimestamp(stored); }

TEST(ArticleExtractionAnswer, AnswersThatAreNoObjectFailTheExtraction) {
  // The empty optional stands for a script that returned undefined. The others are JSON values
  // that are not objects, and one text that is not JSON at all.
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>(), std::optional<std::string>("null"), std::optional<std::string>("5"),
        std::optional<std::string>("\"text\""), std::optional<std::string>("[1]"),
        std::optional<std::string>("{broken")}) {
    SCOPED_TRACE(answer.value_or("undefined"));
    try {
      ArticleExtractionAnswer::articleFromAnswer(answer);
      // Without this, a call that returned normally would let the test pass.
      ADD_FAILURE() << "expected a failure";
    } catch (const ArticleExtractionError& error) {
      EXPECT_STREQ(error.what(), "脚本执行失败：unexpected parse() return type");
    }
    // The same answers do not make rawAnswer() throw; it gives an empty object instead.
    EXPECT_EQ(ArticleExtractionAnswer::rawAnswer(answer), nlohmann::json::object());
  }
}

TEST(ArticleExtractionAnswer, OnlyAReadableAnswerWithAResultObjectGivesAnArticle) {
  // These are objects, so the script did run, and the outcome is no article instead of an
  // exception. Only the boolean true counts as readable, not the text "true" or the number 1, and
  // the result must itself be an object.
  for (const char* answer : {"{}", R"({"readable":false,"result":{"title":"t"}})", R"({"readable":"true","result":{}})",
                             R"({"readable":1,"result":{}})", R"({"readable":true})",
                             R"({"readable":true,"result":"t"})", R"({"readable":true,"result":null})"}) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(ArticleExtractionAnswer::articleFromAnswer(std::string(answer)), std::nullopt);
  }
}

TEST(ArticleExtractionAnswer, MapsTheResultFieldByField) {
  const auto full = ArticleExtractionAnswer::articleFromAnswer(std::string(
      R"({"readable":true,"other":1,"result":{"title":"T","content":"<p>c</p>","textContent":"c","length":12,)"
      R"("excerpt":"e","byline":"b","siteName":"s","publishedTime":"2024-05-06T07:08:09Z"}})"));
  ExtractedArticle expected{"T", "<p>c</p>", "c", 12, "e", "b", "s", at("2024-05-06T07:08:09Z")};
  EXPECT_EQ(full, expected);

  // Missing or mistyped fields fall back; an empty text stays empty.
  const auto sparse = ArticleExtractionAnswer::articleFromAnswer(
      std::string(R"({"readable":true,"result":{"content":7,"length":3.5,"byline":null,"siteName":""}})"));
  // The number given as content falls back to an empty text and the fractional length to 0. A null
  // byline becomes nullopt, while the empty site name is kept as a value.
  EXPECT_EQ(sparse, (ExtractedArticle{"", "", "", 0, "", std::nullopt, "", std::nullopt}));
  // Only a whole number that fits is taken as a length. A numeric text, a number far out of range,
  // a negative fraction and a boolean all give 0.
  for (const char* length : {R"("12")", "1e300", "-1.5", "true"}) {
    SCOPED_TRACE(length);
    const auto article = ArticleExtractionAnswer::articleFromAnswer(
        std::string(R"({"readable":true,"result":{"length":)") + length + "}}");
    EXPECT_EQ(article->length, 0);
  }
}

// JSON.stringify writes a lone surrogate of the page's text as an escape, which JSON parsers refuse.
TEST(ArticleExtractionAnswer, UnpairedSurrogatesReadAsReplacementCharacters) {
  const std::string replacement = "\xEF\xBF\xBD";
  // A surrogate is replaced only if it has no partner: in the fourth case the first is lone, while
  // the second pairs with the one after it. An escaped backslash followed by ud800 is plain text
  // and must stay as it is, so the repair has to keep track of backslashes.
  const struct {
    const char* escaped;
    std::string text;
  } cases[] = {
      {R"(a\ud800b)", "a" + replacement + "b"},
      {R"(\uDC00)", replacement},
      {R"(\ud800\u0041)", replacement + "A"},
      {R"(\ud800\ud800\udc00)", replacement + "\xF0\x90\x80\x80"},
      {R"(end\ud83d)", "end" + replacement},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\\ud800)", "\\ud800"},
      {R"(\"\udfff\\)", "\"" + replacement + "\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    // The same text goes into two fields, so a repair that stopped after the first find would fail
    // on the byline.
    const auto article = ArticleExtractionAnswer::articleFromAnswer(std::string(R"({"readable":true,"result":{"title":")") +
                                                                    c.escaped + R"(","byline":")" + c.escaped +
                                                                    R"("}})");
    ASSERT_TRUE(article);
    EXPECT_EQ(article->title, c.text);
    EXPECT_EQ(article->byline, c.text);
  }
  // Object keys are repaired as well as values, and rawAnswer() goes through the same repair.
  EXPECT_EQ(ArticleExtractionAnswer::rawAnswer(std::string(R"({"k\udfff":[1]})")),
            nlohmann::json::parse("{\"k" + replacement + "\":[1]}"));
}

TEST(ArticleExtractionAnswer, RawAnswerPassesTheObjectThrough) {
  // The answer is not readable and has no result, yet it comes back whole: rawAnswer() does not
  // apply the conditions for an article.
  const auto raw = ArticleExtractionAnswer::rawAnswer(std::string(R"({"readable":false,"url":"","x":[1]})"));
  EXPECT_EQ(raw, nlohmann::json::parse(R"({"readable":false,"url":"","x":[1]})"));
}

TEST(ArticleExtractionAnswer, PublishedTime) {
  using namespace std::chrono_literals;
  // Offsets are converted to UTC, so 07:08:09 at +08:00 is 23:08:09 on the day before, and at
  // -01:30 it is 08:38:09. A date alone means midnight UTC and outer white space is ignored. A
  // time without an offset is refused, as are a point without digits, month 13 and the worded
  // forms.
  const struct {
    std::optional<std::string> text;
    std::optional<Timestamp> time;
  } cases[] = {
      {"2024-05-06T07:08:09.250Z", at("2024-05-06T07:08:09Z") + 250ms},
      {"2024-05-06T07:08:09+08:00", at("2024-05-05T23:08:09Z")},
      {"2024-05-06T07:08:09.5-01:30", at("2024-05-06T08:38:09Z") + 500ms},
      {"2024-05-06", at("2024-05-06T00:00:00Z")},
      {" \n2024-05-06\t ", at("2024-05-06T00:00:00Z")},
      {"May 6, 2024", std::nullopt},
      {"Mon, 06 May 2024 07:08:09 GMT", std::nullopt},
      {"2024-05-06T07:08:09", std::nullopt},
      {"2024-05-06T07:08:09.Z", std::nullopt},
      {"2024-13-06", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    EXPECT_EQ(ArticleExtractionAnswer::parsePublishedTime(c.text), c.time);
  }
}

TEST(ArticleExtractionError, Descriptions) {
  EXPECT_STREQ(ArticleExtractionError::scriptEvaluationFailed("boom").what(), "脚本执行失败：boom");
  // The seconds are cut to a whole number, not rounded: 15.9 reads as 15 and 0.5 as 0.
  EXPECT_STREQ(ArticleExtractionError::watchdogTimeout(15.9).what(),
               "正文提取超过 15 秒未响应，已跳过该项并重建提取通道");
  EXPECT_STREQ(ArticleExtractionError::watchdogTimeout(0.5).what(),
               "正文提取超过 0 秒未响应，已跳过该项并重建提取通道");
  EXPECT_STREQ(ArticleExtractionError::bundleScriptMissing().what(), "readability.bundle.js 资源缺失");
  EXPECT_STREQ(ArticleExtractionError::webContentProcessTerminated().what(), "WebContent 进程被终止");
  // Equality takes in the timeout value, so errors of the same kind with different seconds are not
  // equal.
  EXPECT_EQ(ArticleExtractionError::watchdogTimeout(1), ArticleExtractionError::watchdogTimeout(1));
  EXPECT_FALSE(ArticleExtractionError::watchdogTimeout(1) == ArticleExtractionError::watchdogTimeout(2));
}

}  // namespace
}  // namespace ls
