/*
 * Guesses a text's language in one pass that counts letters per script and gathers Latin letters
 * into words for lookup in two lists. The script counts decide first. The word counts settle only
 * text with more than three Latin letters per Han character.
 */
#include "app/services/language_detection.h"

#include <set>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "core/text/text.h"
#include "core/text/utf8.h"

namespace ls {

namespace {

const std::set<std::string>& englishWords() {
  static const std::set<std::string> words = {"the",  "and", "of",   "to",   "is",    "in",   "that", "it",
                                              "for",  "with", "as",  "was",  "are",   "this", "be",   "on",
                                              "by",   "have", "from", "not", "which", "they", "you",  "but",
                                              "will", "has",  "their", "or", "an",    "at",   "we",   "its"};
  return words;
}

// Frequent short words of the other languages written in Latin letters that readers save most.
const std::set<std::string>& otherLatinWords() {
  static const std::set<std::string> words = {
      "le",  "la",  "les", "des", "et",  "est", "une", "dans", "pour", "pas", "du",  "au",  "qui",  "que",
      "der", "die", "das", "und", "ist", "nicht", "ein", "eine", "mit", "den", "von", "zu", "el",  "los",
      "las", "del", "por", "una", "es",  "con", "para", "il",  "di",  "che", "della", "sono", "het", "een"};
  return words;
}

}  // namespace

std::string detectLanguage(std::string_view rawText) {
  const std::string sample = text::graphemePrefix(rawText, 500);
  int han = 0;
  int kanaOrHangul = 0;
  int latin = 0;
  int english = 0;
  int otherLatin = 0;
  std::string word;
  // Does nothing on an empty buffer, so runs of spaces or digits are harmless. An apostrophe ends
  // a word too: "It's" counts "it", then looks up "s" in vain.
  auto endWord = [&] {
    if (word.empty()) return;
    const std::string lower = text::asciiLower(word);
    if (englishWords().count(lower)) ++english;
    if (otherLatinWords().count(lower)) ++otherLatin;
    word.clear();
  };
  for (std::size_t i = 0; i < sample.size();) {
    const char32_t c = text::detail::nextScalar(sample, i);
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    if (U_FAILURE(status) || !u_isalpha(static_cast<UChar32>(c))) {
      endWord();
      continue;
    }
    if (script == USCRIPT_HAN) {
      ++han;
      endWord();
    } else if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA || script == USCRIPT_HANGUL) {
      ++kanaOrHangul;
      endWord();
    } else if (script == USCRIPT_LATIN) {
      ++latin;
      text::detail::appendScalar(word, c);
    } else {
      endWord();
    }
  }
  // The sample can end inside a word, which no separator has counted yet.
  endWord();
  // Japanese mixes Han with kana, so this test comes before the Chinese one: 10 kana with 40 Han
  // give the empty text, with 41 Han the next test decides.
  if (kanaOrHangul > 0 && kanaOrHangul * 4 >= han) return {};
  // A Han character carries about as much as a short Latin word.
  if (han > 0 && han * 3 >= latin) return "zh";
  if (latin == 0) return {};
  // A tie, including no listed word at all, gives the empty text.
  return english > otherLatin ? "en" : std::string();
}

}  // namespace ls
