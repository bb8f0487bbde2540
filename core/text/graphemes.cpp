// Grapheme clusters through ICU's character break iterator, with a fast path for ASCII.
//
// Between two ASCII characters there is always a cluster boundary, except inside CR LF: no ASCII
// character extends, prepends or joins. So the text splits at those certain boundaries into
// stretches; an ASCII-only stretch is one cluster, and only the stretches holding non-ASCII text
// (with the ASCII character on each side, which may combine with them) go through ICU.

#include <cstdint>
#include <memory>
#include <string>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include "core/text/text.h"
#include "core/text/utf8.h"

namespace ls::text {

namespace {

// ICU break positions are 32-bit; longer non-ASCII stretches are cut (at a scalar start) into
// pieces of this size. Only texts of a gigabyte of non-ASCII characters ever meet it.
constexpr std::size_t kMaxStretch = std::size_t{1} << 30;

icu::BreakIterator* characterIterator() {
  // Creating a break iterator loads its rules; one per thread is reused for every call.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) created.reset();
    return created;
  }();
  return iterator.get();
}

struct Walk {
  std::size_t clusters = 0;
  std::size_t offset = 0;  // byte offset just after the last cluster counted
};

// Counts clusters of valid UTF-8 `text` from its start, stopping after `limit` of them.
Walk walk(std::string_view text, std::size_t limit) {
  Walk result;
  if (limit == 0) return result;
  const std::uint8_t* p = detail::bytes(text);
  const std::size_t n = text.size();
  icu::BreakIterator* iterator = nullptr;
  UText ut = UTEXT_INITIALIZER;
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      std::size_t next = i + 1;
      if (p[i] == '\r' && next < n && p[next] == '\n') ++next;
      if (next == n || p[next] < 0x80) {
        i = next;
        result.offset = i;
        if (++result.clusters == limit) break;
        continue;
      }
    }
    // A stretch from i to the next certain boundary.
    const std::size_t start = i;
    std::size_t end = start + 1;
    while (end < n && !(p[end] < 0x80 && p[end - 1] < 0x80 && !(p[end - 1] == '\r' && p[end] == '\n'))) {
      if (end - start >= kMaxStretch && !U8_IS_TRAIL(p[end])) break;
      ++end;
    }
    if (iterator == nullptr) iterator = characterIterator();
    if (iterator == nullptr) {
      // No ICU data: scalars are the closest measure left.
      std::size_t at = start;
      while (at < end) {
        detail::nextScalar(text, at);
        result.offset = at;
        if (++result.clusters == limit) break;
      }
    } else {
      UErrorCode status = U_ZERO_ERROR;
      utext_openUTF8(&ut, text.data() + start, static_cast<std::int64_t>(end - start), &status);
      iterator->setText(&ut, status);
      if (U_FAILURE(status)) {
        result.offset = end;
        ++result.clusters;
      } else {
        iterator->first();
        for (std::int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next()) {
          result.offset = start + static_cast<std::size_t>(at);
          if (++result.clusters == limit) break;
        }
      }
    }
    if (result.clusters == limit) break;
    i = end;
  }
  utext_close(&ut);
  return result;
}

constexpr std::size_t kAll = static_cast<std::size_t>(-1);

}  // namespace

std::size_t graphemeCount(std::string_view text) {
  std::string storage;
  return walk(detail::validView(text, storage), kAll).clusters;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
  std::string storage;
  const std::string_view valid = detail::validView(text, storage);
  return std::string(valid.substr(0, walk(valid, count).offset));
}

std::string graphemeSuffix(std::string_view text, std::size_t count) {
  std::string storage;
  const std::string_view valid = detail::validView(text, storage);
  const std::size_t total = walk(valid, kAll).clusters;
  if (count >= total) return std::string(valid);
  return std::string(valid.substr(walk(valid, total - count).offset));
}

}  // namespace ls::text
