/*
 * Measures, repairs, trims, recodes and compares UTF-8 text passed as string views. Counting,
 * comparison and UTF-16 conversion decode through nextScalar, which reads an ill-formed sequence
 * as U+FFFD, so they need no separate repair pass. Trimming and case mapping first take their text
 * from validView, which makes a repaired copy only when validPrefixLength stops short of the end.
 * Plain prefix, suffix and substring tests and replacement work on bytes. No state is kept between
 * calls.
 */
#include "core/text/text.h"

#include <charconv>
#include <cstring>

#include <unicode/casemap.h>
#include <unicode/bytestream.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "core/text/utf8.h"

namespace ls::text {

namespace detail {

// Returns the offset where the first ill-formed sequence starts, or the size when there is none,
// so a result equal to the size means valid text. For "ab\xFF" it is 2.
std::size_t validPrefixLength(std::string_view text) {
  const std::uint8_t* s = bytes(text);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: pages are mostly markup.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      // The mask tests the top bit of all eight bytes at once, so byte order does not matter; the
      // single steps below then reach the byte that is not ASCII.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    std::int64_t at = static_cast<std::int64_t>(i);
    UChar32 c;
    U8_NEXT(s, at, static_cast<std::int64_t>(n), c);
    if (c < 0) return i;
    i = static_cast<std::size_t>(at);
  }
  return n;
}

// The result may point into `storage`, which must outlive the view and stay unchanged while it is
// in use.
std::string_view validView(std::string_view text, std::string& storage) {
  if (validPrefixLength(text) == text.size()) return text;
  storage = toValidUtf8(text);
  return storage;
}

}  // namespace detail

using detail::nextScalar;
using detail::prevScalar;

bool isValidUtf8(std::string_view text) { return detail::validPrefixLength(text) == text.size(); }

std::string toValidUtf8(std::string_view text) {
  std::size_t i = detail::validPrefixLength(text);
  std::string out;
  // Repair can lengthen the text: a lone "\xFF" is one byte and its replacement three. The spare
  // eight bytes cover four such cases before the string has to grow.
  out.reserve(text.size() + 8);
  out.append(text.substr(0, i));
  while (i < text.size()) {
    const std::size_t start = i;
    const std::uint8_t* s = detail::bytes(text);
    std::int64_t at = static_cast<std::int64_t>(i);
    UChar32 c;
    U8_NEXT(s, at, static_cast<std::int64_t>(text.size()), c);
    i = static_cast<std::size_t>(at);
    if (c < 0) {
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::size_t scalarCount(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<std::uint8_t>(text[i]) < 0x80) {
      ++i;
    } else {
      nextScalar(text, i);
    }
    ++count;
  }
  return count;
}

std::size_t utf16Count(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<std::uint8_t>(text[i]) < 0x80) {
      ++i;
      ++count;
    } else {
      // A scalar past U+FFFF takes a surrogate pair, so U+1F600 counts as two.
      count += nextScalar(text, i) > 0xFFFF ? 2 : 1;
    }
  }
  return count;
}

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: a sequence never has fewer bytes than UTF-16 units (four bytes
  // give two).
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = nextScalar(text, i);
    if (c > 0xFFFF) {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = text[i];
    // A pair uses up two units: D83D DE00 becomes U+1F600. The bound on `i + 1` keeps a lead at
    // the very end from reading past the text; it falls to the next branch.
    if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(text[i + 1])) {
      c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, text[i + 1]));
      ++i;
    } else if (U16_IS_SURROGATE(c)) {
      c = 0xFFFD;  // an unpaired surrogate has no UTF-8 form
    }
    detail::appendScalar(out, c);
  }
  return out;
}

std::string fromCodePoint(char32_t codePoint) {
  // appendScalar encodes without checking its argument, so values with no UTF-8 form must be
  // replaced first.
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
  std::string out;
  detail::appendScalar(out, codePoint);
  return out;
}

namespace {

bool isSpaceOrTab(char32_t c) {
  return c == U'\t' || c == U' ' || (c >= 0x80 && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR);
}

bool isWhitespaceOrNewline(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D);
  if (c == 0x85) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// ICU's "\s": the White_Space property.
bool isRegexSpace(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Narrows the view from both ends and copies nothing. The text must be valid, since prevScalar
// finds scalar starts by stepping back over trail bytes. The backward scan stops at `begin`, so
// text wholly in the set gives an empty view and prevScalar is not called at offset 0.
template <typename Predicate>
std::string_view trimmed(std::string_view text, Predicate inSet) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!inSet(nextScalar(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t previous = end;
    if (!inSet(prevScalar(text, previous))) break;
    end = previous;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

std::string trimSpaces(std::string_view text) {
  std::string storage;
  // The trimmed view may point into the local `storage`, so it is copied before that goes away.
  return std::string(trimmed(detail::validView(text, storage), isSpaceOrTab));
}

std::string trimWhitespace(std::string_view text) {
  std::string storage;
  return std::string(trimmed(detail::validView(text, storage), isWhitespaceOrNewline));
}

// White space is held back as a flag and written as one space only before the next visible
// character, so " a \t b " gives "a b" and a trailing run is never written.
std::string collapsed(std::string_view text) {
  // Every character trimWhitespace removes is also "\s", so collapsing the runs and dropping the
  // leading and trailing ones is the whole job (the no-break space is "\s" too).
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // A run of ASCII characters that are not white space is copied in one piece.
    const std::size_t runStart = i;
    while (i < text.size()) {
      const auto byte = static_cast<std::uint8_t>(text[i]);
      if (byte >= 0x80 || byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) break;
      ++i;
    }
    if (i > runStart) {
      if (pendingSpace) out.push_back(' ');
      pendingSpace = false;
      out.append(text.substr(runStart, i - runStart));
      if (i >= text.size()) break;
    }
    const std::size_t start = i;
    const char32_t c = nextScalar(text, i);
    if (isRegexSpace(c)) {
      // With nothing written yet the run is a leading one and is dropped.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(' ');
    pendingSpace = false;
    // A decoded U+FFFD is either the real character, with the bytes EF BF BD, or stands for
    // ill-formed bytes. Copying the latter as they are would make the result invalid.
    if (c == 0xFFFD && !(i - start == 3 && text.compare(start, 3, "\xEF\xBF\xBD") == 0)) {
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

bool isBlank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!isWhitespaceOrNewline(nextScalar(text, i))) return false;
  }
  return true;
}

namespace {

template <typename Map>
std::string caseMapped(std::string_view text, Map map) {
  std::string storage;
  const std::string_view valid = detail::validView(text, storage);
  std::string out;
  out.reserve(valid.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // StringPiece lengths are 32-bit; map very long texts in pieces cut at scalar starts.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::size_t at = 0;
  while (at < valid.size() && U_SUCCESS(status)) {
    std::size_t end = valid.size();
    // The cut moves back to a scalar start so that no sequence is split between two pieces. In
    // valid text that is at most three steps, so each piece still makes progress.
    if (end - at > kPiece) {
      end = at + kPiece;
      while (end > at && U8_IS_TRAIL(static_cast<std::uint8_t>(valid[end]))) --end;
    }
    map(icu::StringPiece(valid.data() + at, static_cast<std::int32_t>(end - at)), sink, status);
    at = end;
  }
  // On failure the partial output is dropped and the repaired text is returned unmapped.
  if (U_FAILURE(status)) return std::string(valid);
  return out;
}

}  // namespace

std::string toLower(std::string_view text) {
  return caseMapped(text, [](icu::StringPiece piece, icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
  });
}

std::string toUpper(std::string_view text) {
  return caseMapped(text, [](icu::StringPiece piece, icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
  });
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters lie outside A to Z, so they pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test must come first, or the subtraction would wrap around and substr would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

namespace {

char32_t folded(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// Simple folding maps scalar to scalar, so a search in folded UTF-8 is a search over scalars.
std::string foldedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(folded(byte)));
      ++i;
    } else {
      detail::appendScalar(out, folded(nextScalar(text, i)));
    }
  }
  return out;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // Each side advances by its own sequence length, so texts of different byte lengths can be
    // equal: the Kelvin sign U+212A takes three bytes and folds to "k".
    if (folded(nextScalar(a, i)) != folded(nextScalar(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

bool containsIgnoringCase(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  // Ill-formed bytes fold to U+FFFD on both sides, so they match each other and a real U+FFFD.
  return foldedUtf8(text).find(foldedUtf8(needle)) != std::string::npos;
}

std::string replacingOccurrences(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at `start` again and again, and the loop would never advance.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
    out.append(text.substr(start, at - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // Checking the digits here rejects a second sign: "+-5" would otherwise reach from_chars as "-5"
  // and be accepted.
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // Parsed with the sign so that the most negative value still fits.
  const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
  // Overflow ends here: "9223372036854775808" gives nothing, while the same digits after a minus
  // sign fit.
  if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
  return value;
}

}  // namespace ls::text
