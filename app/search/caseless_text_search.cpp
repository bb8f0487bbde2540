/*
 * Finds a query in UTF-8 text by comparing caseless canonical keys and maps the hit back to byte
 * offsets. firstMatch trims the query, builds its key once, then extends the text's key block by
 * block, putting marks in canonical order before each search. A key hit counts only if it covers
 * whole source scalars and its ends are character boundaries. widened then moves the ends outwards
 * by characters. The break iterator is shared by all Boundaries of a thread, so only one of them
 * may be in use there at a time.
 */
#include "app/search/caseless_text_search.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/text/text.h"

namespace ls {
namespace {

// Null when ICU cannot supply the normalizer; appendScalarKey then keeps non-ASCII scalars as they
// are, while ASCII letters still fold.
const icu::Normalizer2* nfd() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* made = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return instance;
}

icu::BreakIterator* characterBreaks() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return iterator.get();
}

// The caseless canonical key of a text: NFD, full case folding, NFD again, each unit remembering
// the byte range of the scalar it came from.
struct Key {
  std::u32string units;
  std::vector<std::uint32_t> from;  // byte offset of the source scalar
  std::vector<std::uint32_t> to;    // byte offset just past it
};

void appendScalarKey(UChar32 c, std::u32string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return;
  }
  const icu::Normalizer2* normalizer = nfd();
  // A scalar that neither folds nor takes part in normalization is its own key, which spares it
  // the string work below.
  if (!normalizer || (!u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEFOLDED) && normalizer->isInert(c))) {
    out.push_back(static_cast<char32_t>(c));
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString decomposed = normalizer->normalize(icu::UnicodeString(c), status);
  decomposed.foldCase(U_FOLD_CASE_DEFAULT);
  // Folding can yield composed characters, so the result is decomposed again. É (U+00C9) becomes E
  // + U+0301, then e + U+0301, the same key as a typed e with the accent; ß becomes two units, ss.
  icu::UnicodeString key = normalizer->normalize(decomposed, status);
  if (U_FAILURE(status)) key = icu::UnicodeString(c);
  for (int32_t i = 0; i < key.length();) {
    const UChar32 unit = key.char32At(i);
    out.push_back(static_cast<char32_t>(unit));
    i += U16_LENGTH(unit);
  }
}

// Canonical order: within a run of combining marks, stable by combining class.
void reorderMarks(Key& key, std::size_t from) {
  std::size_t i = from;
  const std::size_t n = key.units.size();
  while (i < n) {
    if (key.units[i] < 0x300 || u_getCombiningClass(static_cast<UChar32>(key.units[i])) == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && key.units[j] >= 0x300 && u_getCombiningClass(static_cast<UChar32>(key.units[j])) != 0) ++j;
    if (j - i > 1) {
      std::vector<std::size_t> order(j - i);
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = i + k;
      // Marks of equal class must keep their order, hence the stable sort. U+0301 (class 230)
      // before U+0323 (class 220) comes out as U+0323, U+0301, so both typing orders give one key.
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return u_getCombiningClass(static_cast<UChar32>(key.units[a])) <
               u_getCombiningClass(static_cast<UChar32>(key.units[b]));
      });
      // The byte ranges move with their units, so from and to need not ascend within a mark run.
      Key run;
      for (std::size_t k : order) {
        run.units.push_back(key.units[k]);
        run.from.push_back(key.from[k]);
        run.to.push_back(key.to[k]);
      }
      std::copy(run.units.begin(), run.units.end(), key.units.begin() + static_cast<std::ptrdiff_t>(i));
      std::copy(run.from.begin(), run.from.end(), key.from.begin() + static_cast<std::ptrdiff_t>(i));
      std::copy(run.to.begin(), run.to.end(), key.to.begin() + static_cast<std::ptrdiff_t>(i));
    }
    i = j;
  }
}

// Appends the key of the text's bytes from `at` until `stop` or its end; returns where it stopped
// (always on a scalar start).
std::size_t appendKey(std::string_view text, std::size_t at, std::size_t stop, Key& key) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  auto i = static_cast<int32_t>(at);
  while (i < length && static_cast<std::size_t>(i) < stop) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = 0xFFFD;
    appendScalarKey(c, key.units);
    // resize fills only the units just added, so each unit of an expansion gets the whole scalar's
    // range: ß at byte 0 gives two s units, both 0 to 2.
    key.from.resize(key.units.size(), static_cast<std::uint32_t>(start));
    key.to.resize(key.units.size(), static_cast<std::uint32_t>(i));
  }
  // May lie past `stop`, since a scalar begun before it is read to its end; the next block resumes
  // here.
  return static_cast<std::size_t>(i);
}

std::u32string queryKey(std::string_view query) {
  Key key;
  appendKey(query, 0, query.size(), key);
  reorderMarks(key, 0);
  return key.units;
}

// Character boundaries of one text; without ICU's data every offset counts as one.
class Boundaries {
 public:
  explicit Boundaries(std::string_view text) : size_(text.size()), breaks_(characterBreaks()) {
    UErrorCode status = U_ZERO_ERROR;
    utext_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) utext_ = nullptr;
    if (breaks_ && utext_) {
      breaks_->setText(utext_, status);
      if (U_FAILURE(status)) breaks_ = nullptr;
    } else {
      breaks_ = nullptr;
    }
  }
  ~Boundaries() {
    if (utext_) utext_close(utext_);
  }
  Boundaries(const Boundaries&) = delete;
  Boundaries& operator=(const Boundaries&) = delete;

  bool isBoundary(std::size_t offset) const {
    return !breaks_ || offset == 0 || offset == size_ || breaks_->isBoundary(static_cast<int32_t>(offset));
  }
  std::size_t back(std::size_t from, int count) const {
    if (!breaks_) return from;
    auto at = static_cast<int32_t>(from);
    // Stops early at the start of the text: from byte 2 of "abc" with a count of 5 it steps to 1,
    // then 0.
    for (int r = 0; r < count && at > 0; ++r) {
      const int32_t previous = breaks_->preceding(at);
      if (previous == icu::BreakIterator::DONE) break;
      at = previous;
    }
    return static_cast<std::size_t>(std::max(at, 0));
  }
  std::size_t forward(std::size_t from, int count) const {
    if (!breaks_) return from;
    auto at = static_cast<int32_t>(from);
    for (int r = 0; r < count && static_cast<std::size_t>(at) < size_; ++r) {
      const int32_t next = breaks_->following(at);
      if (next == icu::BreakIterator::DONE) break;
      at = next;
    }
    return std::min(static_cast<std::size_t>(at), size_);
  }

 private:
  std::size_t size_;
  icu::BreakIterator* breaks_;
  UText* utext_ = nullptr;
};

}  // namespace

std::optional<CaselessTextSearch::Window> CaselessTextSearch::firstMatch(std::string_view query,
                                                                         std::string_view text) {
  const std::string trimmed = text::trimWhitespace(query);
  // The size limit keeps each offset within the int32_t that U8_NEXT and the break iterator work
  // with.
  if (trimmed.empty() || text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  const std::u32string needle = queryKey(trimmed);
  if (needle.empty()) return std::nullopt;
  const Boundaries boundaries(text);

  // The key is built block by block so that an early match costs only the text before it.
  constexpr std::size_t kBlock = 4096;
  constexpr std::size_t kMarkSlack = 8;
  Key key;
  std::size_t built = 0;
  std::size_t searchFrom = 0;
  while (true) {
    const std::size_t keyBefore = key.units.size();
    built = appendKey(text, built, built + kBlock, key);
    // A mark run may straddle the block edge: reorder from a little before it.
    reorderMarks(key, keyBefore > kMarkSlack ? keyBefore - kMarkSlack : 0);
    const bool complete = built >= text.size();
    const std::u32string_view haystack(key.units);
    for (std::size_t pos = haystack.find(needle, searchFrom); pos != std::u32string_view::npos;
         pos = haystack.find(needle, pos + 1)) {
      const std::size_t last = pos + needle.size();
      // Until the whole text is in, a match near the end may still be followed by a mark.
      if (!complete && last + kMarkSlack > haystack.size()) break;
      // A match must not begin inside a scalar's expansion: in ß, keyed ss, the second s has the
      // same source as the first, so the query s is refused while ss matches. The next check does
      // the same for the end.
      if (pos > 0 && key.from[pos - 1] == key.from[pos]) continue;
      if (last < haystack.size() && key.from[last] == key.from[last - 1]) continue;
      // Reordered marks can put the lowest or highest offset anywhere in the match, so the ends
      // are taken over all its units.
      std::size_t begin = key.from[pos], end = key.to[pos];
      for (std::size_t k = pos; k < last; ++k) {
        begin = std::min<std::size_t>(begin, key.from[k]);
        end = std::max<std::size_t>(end, key.to[k]);
      }
      // Refuses a hit that splits a character: the query e in e + U+0301 would end between the
      // letter and its accent.
      if (!boundaries.isBoundary(begin) || !boundaries.isBoundary(end)) continue;
      return Window{begin, end};
    }
    if (complete) return std::nullopt;
    // Goes back far enough to see again any match put off near the end. With 4,096 units and a
    // needle of 3 the search resumes at 4,085; a match at 4,086 ends at 4,089, and 4,089 + 8 is
    // over 4,096, so it was put off.
    searchFrom = haystack.size() >= needle.size() + kMarkSlack ? haystack.size() - needle.size() - kMarkSlack : 0;
  }
}

CaselessTextSearch::Window CaselessTextSearch::widened(std::string_view text, Window range, int radius) {
  const Boundaries boundaries(text);
  return Window{boundaries.back(range.begin, radius), boundaries.forward(range.end, radius)};
}

std::optional<CaselessTextSearch::Window> CaselessTextSearch::firstMatchWindow(std::string_view query,
                                                                               std::string_view text, int radius) {
  std::optional<Window> match = firstMatch(query, text);
  if (!match) return std::nullopt;
  return widened(text, *match, radius);
}

}  // namespace ls
