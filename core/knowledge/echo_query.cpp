/*
 * Picks weighted search terms from an article and scores how much a text shares with them. Text is
 * split into sentences, then into user-perceived characters, and a four-character run is taken
 * from each sentence, which works for scripts without spaces between words. Terms are compared by
 * a trimmed, lower-cased key, both when duplicates are dropped and when overlap is scored. The
 * functions keep no state between calls except a break iterator cached per thread.
 */
#include "core/knowledge/echo_query.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <cmath>
#include <memory>
#include <unordered_map>

#include "core/text/text.h"
#include "core/text/utf8.h"

namespace ls {
namespace {

// The user-perceived characters of the text, in order.
std::vector<std::string> characters(std::string_view input) {
  // Declared before the view and kept until the end, because the view may point into it.
  std::string storage;
  const std::string_view text = text::detail::validView(input, storage);
  std::vector<std::string> out;
  // A break iterator holds its current text and position, so threads cannot share one. Each thread
  // creates its own once; if that fails, the null pointer stays and later calls on the thread take
  // the fallback below.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  if (!iterator || U_FAILURE(status)) {
    utext_close(&ut);
    // Without a usable iterator the text is split by code point, so a letter and its combining
    // accent become two entries.
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t start = i;
      text::detail::nextScalar(text, i);
      out.emplace_back(text.substr(start, i - start));
    }
    return out;
  }
  // For UTF-8 input opened this way, the boundaries are byte offsets, so they can cut the view
  // directly.
  iterator->setText(&ut, status);
  int32_t start = iterator->first();
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
    out.emplace_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  utext_close(&ut);
  return out;
}

// Commas and full stops count as breaks wherever they stand, so "3.14" splits into "3" and "14".
bool isSentenceBreak(char32_t c) {
  switch (c) {
    case U'。': case U'！': case U'？': case U'；': case U'\n':
    case U',': case U'.': case U'!': case U'?': case U';': case U'，':
      return true;
    default:
      return false;
  }
}

// Starts with one empty piece so that back() is valid. Break characters are dropped, and two in a
// row leave an empty piece, which bodyKeywords skips as too short.
std::vector<std::string> sentences(std::string_view text) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = text::detail::nextScalar(text, i);
    if (isSentenceBreak(c)) {
      pieces.emplace_back();
    } else {
      pieces.back().append(text.substr(start, i - start));
    }
  }
  return pieces;
}

std::string withoutWhitespace(std::string_view text) {
  std::string out;
  for (const std::string& character : characters(text))
    if (!text::isBlank(character)) out += character;
  return out;
}

std::string key(std::string_view text) { return text::toLower(text::trimWhitespace(text)); }

// The caller must make sure that from + count does not exceed the number of parts.
std::string join(const std::vector<std::string>& parts, std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = from; i < from + count; ++i) out += parts[i];
  return out;
}

}  // namespace

std::vector<std::string> EchoQuery::bodyKeywords(std::string_view input, const std::set<std::string>& excluding,
                                                 std::size_t limit) {
  const std::string text = text::trimWhitespace(input);
  if (text.empty() || limit < 1) return {};
  std::vector<std::string> candidates;
  std::size_t taken = 0;
  for (const std::string& piece : sentences(text)) {
    const std::string sentence = text::trimWhitespace(piece);
    if (text::graphemeCount(sentence) < 4) continue;
    // Only sentences that pass the length test are counted, so short fragments do not use up the
    // six places.
    if (++taken > 6) break;
    const std::vector<std::string> chars = characters(withoutWhitespace(sentence));
    const std::size_t m = chars.size();
    // Length is checked again without white space: "a b c" has five characters before and three
    // after. Such a sentence has still used one of the six places.
    if (m < 4) continue;
    // Distance is measured from the start of the run, not its middle. For m = 10 the centre is
    // 4.5, and starts 4 and 5 both give 50; the strict comparison keeps the earlier, so the run
    // covers indices 4 to 7. For m = 5 the centre is 2, but the last possible start is 1, which
    // wins.
    const double centre = (static_cast<double>(m) - 1) * 0.5;
    std::size_t best = 0;
    long bestDistance = -1;
    for (std::size_t j = 0; j + 4 <= m; ++j) {
      const long distance = static_cast<long>(std::floor(std::fabs(static_cast<double>(j) - centre) * 100));
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = j;
      }
    }
    candidates.push_back(join(chars, best, 4));
  }
  std::set<std::string> excludedKeys;
  for (const std::string& excluded : excluding) excludedKeys.insert(key(excluded));
  std::set<std::string> seen;
  std::vector<std::string> keywords;
  for (const std::string& candidate : candidates) {
    const std::string k = key(candidate);
    if (seen.count(k) > 0 || excludedKeys.count(k) > 0) continue;
    seen.insert(k);
    keywords.push_back(candidate);
    if (keywords.size() == limit) break;
  }
  return keywords;
}

// The first pass finds the heaviest entry for each key and the second copies the winners in their
// original order. On equal weights the earlier entry stays. With "Abcd" at 1.0 followed by "abcd"
// at 3.0, only the second survives. Blank terms are dropped.
std::vector<EchoQuery::WeightedTerm> EchoQuery::dedupeWeighted(const std::vector<WeightedTerm>& terms) {
  std::unordered_map<std::string, std::size_t> winner;  // key -> index of the surviving entry
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const std::string k = key(terms[i].term);
    if (k.empty()) continue;
    auto [it, inserted] = winner.try_emplace(k, i);
    if (!inserted && terms[i].weight > terms[it->second].weight) it->second = i;
  }
  std::vector<WeightedTerm> out;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const std::string k = key(terms[i].term);
    if (!k.empty() && winner[k] == i) out.push_back(terms[i]);
  }
  return out;
}

std::vector<EchoQuery::WeightedTerm> EchoQuery::weightedTerms(const Article& article, std::size_t maxBodyKeywords,
                                                              std::size_t maxTitleKeywords) {
  const std::string topic = text::trimWhitespace(article.topic);
  const std::string title = text::trimWhitespace(article.title);
  // Excluding topic and title stops a keyword from repeating them: a four-character title would
  // otherwise yield itself as a title keyword.
  std::set<std::string> excluded;
  if (!topic.empty()) excluded.insert(topic);
  if (!title.empty()) excluded.insert(title);
  std::vector<WeightedTerm> terms;
  if (!topic.empty()) terms.push_back({topic, topicWeight});
  for (std::string& keyword : bodyKeywords(title, excluded, maxTitleKeywords))
    terms.push_back({std::move(keyword), titleKeywordWeight});
  for (std::string& keyword : bodyKeywords(article.content, excluded, maxBodyKeywords))
    terms.push_back({std::move(keyword), bodyKeywordWeight});
  if (!title.empty()) terms.push_back({title, titleWeight});
  // A keyword found in both title and body stays once with weight 2.0, and a title equal to the
  // topic stays once with 3.0.
  return dedupeWeighted(terms);
}

int EchoQuery::overlapScore(std::string_view corpusText, const Article& article) {
  return overlapScore(corpusText, weightedTerms(article, 4, 3));
}

// Each distinct term adds at most 2. For the term "abcdefg", a text holding all of it scores 2,
// one holding only "cdef" scores 1, and one holding no run of four scores 0. A text under four
// characters scores 0 without looking at the terms.
int EchoQuery::overlapScore(std::string_view corpusText, const std::vector<WeightedTerm>& articleTerms) {
  const std::string corpus = key(corpusText);
  if (text::graphemeCount(corpus) < 4) return 0;
  std::set<std::string> seen;
  int score = 0;
  for (const WeightedTerm& term : articleTerms) {
    if (text::graphemeCount(term.term) <= 3) continue;
    const std::string k = key(term.term);
    if (text::graphemeCount(k) < 4 || !seen.insert(k).second) continue;
    if (corpus.find(k) != std::string::npos) {
      score += 2;
      continue;
    }
    // Runs are built without white space while the corpus keeps its own, so a run that spans two
    // words matches only where the corpus writes them together.
    const std::vector<std::string> chars = characters(withoutWhitespace(k));
    for (std::size_t j = 0; j + 4 <= chars.size(); ++j) {
      if (corpus.find(join(chars, j, 4)) != std::string::npos) {
        score += 1;
        break;
      }
    }
  }
  return score;
}

}  // namespace ls
