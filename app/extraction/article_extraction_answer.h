#pragma once

// Reading the extraction script's answer: the article it describes, the answer itself, and its
// publication time. Plain C++, no Qt.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "import/extraction/extracted_article.h"

namespace ls {

struct ArticleExtractionAnswer {
  // `answerJson` is parse()'s answer as JSON text; nothing stands for undefined. Throws
  // ArticleExtractionError::scriptEvaluationFailed("unexpected parse() return type") unless it is
  // an object. Gives nothing unless "readable" is the boolean true and "result" is an object.
  static std::optional<ExtractedArticle> articleFromAnswer(const std::optional<std::string>& answerJson);
  // The answer when it is an object, else an empty object; never throws.
  static nlohmann::json rawAnswer(const std::optional<std::string>& answerJson);

  // The two steps of the above, for callers that decode on another thread. Decoding never throws:
  // nothing and text that is no JSON give null, and an escaped unpaired surrogate (how
  // JSON.stringify writes one) reads as U+FFFD.
  static nlohmann::json decodeAnswer(const std::optional<std::string>& answerJson);
  static std::optional<ExtractedArticle> articleFromDecodedAnswer(const nlohmann::json& answer);
  static nlohmann::json rawDecodedAnswer(nlohmann::json answer);
  // Trimmed of white space and line breaks, then read as an RFC 3339 date-time with fractional
  // seconds, the same without them, or a full date alone (midnight UTC); nothing otherwise.
  static std::optional<Timestamp> parsePublishedTime(const std::optional<std::string>& text);
};

}  // namespace ls
