/*
 * Turns the JSON text of an extraction answer into an ExtractedArticle or into raw JSON. Decoding
 * first repairs unpaired surrogate escapes, then parses without exceptions, giving JSON null for
 * absent or malformed text. Both results are built from that decoded value, so a caller that needs
 * both can decode once. A value that is not an object is an error for the article but an empty
 * object for the raw form. Article fields that are missing or of the wrong type become empty, zero
 * or absent and do not fail the article.
 */
#include "app/extraction/article_extraction_answer.h"

#include <chrono>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "import/extraction/article_extraction_error.h"
#include "core/text/text.h"

namespace ls {

namespace {

using Json = nlohmann::json;

// The UTF-16 unit of a \uXXXX escape starting at `at`.
std::optional<char16_t> escapedUnit(std::string_view json, std::size_t at) {
  // The bounds test comes first, so a caller may ask about a position at or past the end and gets
  // nothing.
  if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  char16_t unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = json[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Four hex digits fill the 16 bits exactly, so the cast loses nothing: 00e9 runs 0, 0, 14, 14
    // * 16 + 9 = 233.
    unit = static_cast<char16_t>(unit * 16 + digit);
  }
  return unit;
}

bool isLeadSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isTrailSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The JSON text with its escaped unpaired surrogates turned into escapes of U+FFFD, or nothing when
// it has none: a JSON parser refuses them, and one stray unit in a page's text must not cost the
// whole article.
std::optional<std::string> withUnpairedSurrogatesReplaced(std::string_view json) {
  if (json.find("\\ud") == std::string_view::npos && json.find("\\uD") == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    // An escaped quote does not get here, as it is copied together with its backslash below, so
    // this one opens or closes a string.
    if (c == '"') inString = !inString;
    if (!inString || c != '\\' || i + 1 >= json.size()) {
      out += c;
      continue;
    }
    const auto unit = escapedUnit(json, i);
    if (!unit) {
      // Another escape, copied whole: its second character may be a quote.
      out.append(json.substr(i, 2));
      ++i;
      continue;
    }
    if (isLeadSurrogate(*unit)) {
      const auto next = escapedUnit(json, i + 6);
      if (next && isTrailSurrogate(*next)) {
        out.append(json.substr(i, 12));
        i += 11;
        continue;
      }
    }
    out.append(isLeadSurrogate(*unit) || isTrailSurrogate(*unit) ? std::string_view("\\ufffd") : json.substr(i, 6));
    i += 5;
  }
  return out;
}

std::string textOrEmpty(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> textOrNothing(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A number with a fraction, or one outside the 64-bit range, is no integer.
std::int64_t integerOrZero(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  // Must come before the signed test: the parser stores non-negative integers as unsigned, and
  // is_number_integer accepts those too. 9223372036854775808, one above the signed maximum, gives
  // 0.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(value) : 0;
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return 0;
}

bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// yyyy-MM-ddTHH:mm:ss.f…(Z|±hh:mm): the fraction is cut out, the rest read by the stored-time
// parser (which also takes a numeric offset) and the fraction added back.
std::optional<Timestamp> withFraction(std::string_view text) {
  constexpr std::size_t secondsEnd = 19;
  // The text up to the seconds, as in 2024-05-06T07:08:09, has 19 characters; the point and at
  // least one more must follow.
  if (text.size() < secondsEnd + 2 || text[secondsEnd] != '.') return std::nullopt;
  std::size_t end = secondsEnd + 1;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  const std::string_view fraction = text.substr(secondsEnd + 1, end - secondsEnd - 1);
  if (!isDigits(fraction)) return std::nullopt;
  const std::string_view zone = text.substr(end);
  if (zone.empty()) return std::nullopt;
  const auto whole = parseTimestamp(std::string(text.substr(0, secondsEnd)) + std::string(zone));
  if (!whole) return std::nullopt;
  std::int64_t nanoseconds = 0;
  // Reads nine digits, padding with zeros and dropping any beyond: .25 gives 250000000
  // nanoseconds.
  for (std::size_t i = 0; i < 9; ++i) nanoseconds = nanoseconds * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  return *whole + std::chrono::duration_cast<Timestamp::duration>(std::chrono::nanoseconds(nanoseconds));
}

std::optional<Timestamp> fullDate(std::string_view text) {
  // Only the length is tested here; the parser judges the characters. A bare date becomes midnight
  // UTC.
  if (text.size() != 10) return std::nullopt;
  return parseTimestamp(std::string(text) + "T00:00:00Z");
}

}  // namespace

std::optional<ExtractedArticle> ArticleExtractionAnswer::articleFromAnswer(const std::optional<std::string>& answerJson) {
  return articleFromDecodedAnswer(decodeAnswer(answerJson));
}

nlohmann::json ArticleExtractionAnswer::rawAnswer(const std::optional<std::string>& answerJson) {
  return rawDecodedAnswer(decodeAnswer(answerJson));
}

nlohmann::json ArticleExtractionAnswer::decodeAnswer(const std::optional<std::string>& answerJson) {
  if (!answerJson) return nullptr;
  const auto repaired = withUnpairedSurrogatesReplaced(*answerJson);
  // With exceptions off, malformed text yields a discarded value, which is turned into null so
  // that both users of the answer see a plain non-object.
  Json answer = Json::parse(repaired ? *repaired : *answerJson, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) return nullptr;
  return answer;
}

std::optional<ExtractedArticle> ArticleExtractionAnswer::articleFromDecodedAnswer(const nlohmann::json& answer) {
  // Null from decodeAnswer ends up here too, so absent and malformed answers throw, while a
  // well-formed answer that is not readable returns nothing.
  if (!answer.is_object()) throw ArticleExtractionError::scriptEvaluationFailed("unexpected parse() return type");
  const auto readable = answer.find("readable");
  // Only the boolean true counts; the number 1 or the text "true" means not readable.
  if (readable == answer.end() || !readable->is_boolean() || !readable->get<bool>()) return std::nullopt;
  const auto result = answer.find("result");
  if (result == answer.end() || !result->is_object()) return std::nullopt;

  ExtractedArticle article;
  article.title = textOrEmpty(*result, "title");
  article.content = textOrEmpty(*result, "content");
  article.textContent = textOrEmpty(*result, "textContent");
  article.length = integerOrZero(*result, "length");
  article.excerpt = textOrEmpty(*result, "excerpt");
  article.byline = textOrNothing(*result, "byline");
  article.siteName = textOrNothing(*result, "siteName");
  article.publishedAt = parsePublishedTime(textOrNothing(*result, "publishedTime"));
  return article;
}

nlohmann::json ArticleExtractionAnswer::rawDecodedAnswer(nlohmann::json answer) {
  if (!answer.is_object()) return Json::object();
  return answer;
}

std::optional<Timestamp> ArticleExtractionAnswer::parsePublishedTime(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string trimmed = text::trimWhitespace(*text);
  if (trimmed.empty()) return std::nullopt;
  // Tried from the most detailed form to the plainest. Text that fits none gives no time, and the
  // article is kept without one.
  if (auto time = withFraction(trimmed)) return time;
  if (auto time = parseTimestamp(trimmed)) return time;
  return fullDate(trimmed);
}

}  // namespace ls
